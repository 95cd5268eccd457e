/*
 * Splits the command line into words in one pass from left to right and records the switch
 * letters, the two long words and one descriptor for each prefix. Parsing happens only in the
 * constructor; the queries just look up what it stored. FromArgs first joins the argument array
 * into one line, so both ways of building the object follow the same rules.
 */
#include "app/CommandLine.h"

#include "settings/AsciiText.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

CommandLine::CommandLine(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    // The word that starts at `from`: it runs up to the next blank.
    const auto wordEnd = [&](std::size_t from) {
        while (from < n && !IsBlank(text[from]))
            ++from;
        return from;
    };
    while (i < n) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        // A word; only its first two characters can make a switch.
        const std::size_t end = wordEnd(i);
        const std::string_view word = text.substr(i, end - i);
        // Once set, either flag stays set. A word consumed as a descriptor never gets here.
        help = help || word == "--help";
        version = version || word == "--version";
        if (end - i < 2 || (text[i] != '/' && text[i] != '-')) {
            i = end;
            continue;
        }
        const bool slash = text[i] == '/';
        const char letter = AsciiLower(text[i + 1]);
        if (switches.find(letter) == std::string::npos)
            switches += letter;
        i += 2;
        // The other switches take no value, and the rest of their word is dropped: "-nr" sets n
        // but not r.
        if (letter != 'a') {
            i = end;
            continue;
        }
        // The descriptor: the rest of this word, or the next word when the
        // switch stands alone; it is consumed, never read for switches.
        while (i < n && IsBlank(text[i]))
            ++i;
        // In "-a tcpip0 -n" the descriptor becomes TCPIP0 and -n is then read as a switch; in
        // "/agpib0" it starts right after the letter. At the end of the text it is empty.
        const std::size_t descriptorEnd = wordEnd(i);
        std::string descriptor;
        for (std::size_t k = i; k < descriptorEnd; ++k)
            descriptor += AsciiUpper(text[k]);
        i = descriptorEnd;
        // The first descriptor of each prefix wins. The flags, not the text, remember it, so an
        // empty first one still counts.
        if (slash && !slashA) {
            slashA = true;
            slashDescriptor = descriptor;
        } else if (!slash && !dashA) {
            dashA = true;
            dashDescriptor = descriptor;
        }
    }
}

const char* CommandLine::Usage() {
    return "Usage: kvx7720-sfp [-a DESCRIPTOR] [-n] [-r] [Qt options]\n"
           "The soft front panel of the kvx7720 arbitrary/sweep/function generator and\n"
           "its kvx7721 companion module; without a generator it runs on an emulation.\n"
           "\n"
           "  -a DESCRIPTOR  open that VISA resource without searching\n"
           "                 (e.g. TCPIP0::127.0.0.1::5025::SOCKET)\n"
           "  -n             no identity check; always ask in the Select Instrument dialog\n"
           "  -r             reset the generator when the session opens\n"
           "  --help         show this text and leave\n"
           "  --version      show the version and leave\n"
           "\n"
           "Switches may be upper or lower case, with - or /, in any order, each as a word\n"
           "of its own; the descriptor after -a is never read for switches.\n";
}

CommandLine CommandLine::FromArgs(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        // An argument that itself contains blanks is split again by the parser.
        text += argv[i];
    }
    return CommandLine(text);
}

bool CommandLine::HasSwitch(char letter) const {
    return switches.find(AsciiLower(letter)) != std::string::npos;
}

std::string CommandLine::ResourceDescriptor() const {
    // The order typed does not matter: "-a X /a Y" yields Y.
    return slashA ? slashDescriptor : dashDescriptor;
}
