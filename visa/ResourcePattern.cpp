#include "ResourcePattern.h"

#include <cstring>

namespace lanvisa {

namespace {

bool isRegexSpecial(char c) {
    return c != '\0' && std::strchr(".^$|()[]{}*+?\\/", c) != nullptr;
}

void appendLiteral(std::string& out, char c) {
    if (isRegexSpecial(c))
        out += '\\';
    out += c;
}

} // namespace

ViStatus ResourcePattern::compile(std::string_view expr) {
    std::string re;
    bool haveItem = false; // whether a "*" or "+" has something to repeat
    int depth = 0;
    for (std::size_t i = 0; i < expr.size(); ++i) {
        char c = expr[i];
        switch (c) {
        case '?':
            re += '.';
            haveItem = true;
            break;
        case '*':
            re += haveItem ? "*" : ".*";
            haveItem = false;
            break;
        case '+':
            if (!haveItem)
                return VI_ERROR_INV_EXPR;
            re += '+';
            haveItem = false;
            break;
        case '|':
            re += '|';
            haveItem = false;
            break;
        case '(':
            re += '(';
            ++depth;
            haveItem = false;
            break;
        case ')':
            if (depth == 0)
                return VI_ERROR_INV_EXPR;
            re += ')';
            --depth;
            haveItem = true;
            break;
        case '\\':
            if (i + 1 >= expr.size())
                return VI_ERROR_INV_EXPR;
            appendLiteral(re, expr[++i]);
            haveItem = true;
            break;
        case '[': {
            std::string set = "[";
            std::size_t j = i + 1;
            if (j < expr.size() && expr[j] == '^')
                set += expr[j++];
            std::size_t first = j;
            bool closed = false;
            for (; j < expr.size(); ++j) {
                char s = expr[j];
                if (s == ']' && j > first) {
                    closed = true;
                    break;
                }
                if (s == '\\') {
                    if (j + 1 >= expr.size())
                        return VI_ERROR_INV_EXPR;
                    set += '\\';
                    set += expr[++j];
                } else if (s == '[' || s == ']') {
                    set += '\\';
                    set += s;
                } else {
                    set += s;
                }
            }
            if (!closed)
                return VI_ERROR_INV_EXPR;
            set += ']';
            re += set;
            i = j;
            haveItem = true;
            break;
        }
        case '{':
        case '}':
            // Attribute conditions ("{VI_ATTR_...==...}") are not supported.
            return VI_ERROR_INV_EXPR;
        default:
            appendLiteral(re, c);
            haveItem = true;
            break;
        }
    }
    if (depth != 0 || expr.empty())
        return VI_ERROR_INV_EXPR;
    try {
        regex_ = std::regex(re, std::regex::ECMAScript | std::regex::icase);
    } catch (const std::regex_error&) {
        return VI_ERROR_INV_EXPR;
    }
    return VI_SUCCESS;
}

bool ResourcePattern::matches(const std::string& descriptor) const {
    return std::regex_match(descriptor, regex_);
}

} // namespace lanvisa
