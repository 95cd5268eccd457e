/*
 * Checks the text form of an instrument setup in both directions: SetupText and WriteSetupFile
 * produce it, ParseSetup and ReadSetupFile take it back. The round trips start from FullSetup and
 * compare whole structures, so a setting lost or rounded on the way fails them. The refusal tests
 * compare complete messages with line number and key, so a change of wording in the reader or
 * writer has to be made here too. Tests that touch the disk work in a directory of their own.
 */
#include "setups/SetupFile.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestFileDir.h"
#include "support/TestLocale.h"

namespace {

// Every setting away from zero, with numbers that only the shortest exact
// text keeps (0.1 + 0.2, a third, a tiny and a huge value).
InstrumentSetup FullSetup() {
    InstrumentSetup s;
    s.identity = "KVX,7720,0,A.01.00";
    s.program = "kvx7720-sfp 2.2.2";
    s.functionCode = FunctionCode::User;
    s.voltageUnit = VoltageUnit::VoltsPeakToPeak;
    // The sum is 0.30000000000000004 as a double and needs 17 significant digits; written as 0.3
    // it would read back as a different number.
    s.amplitude = 0.1 + 0.2;
    s.voltageOffset = -1.0 / 3.0;
    s.outputState = OnOff::On;
    s.outputFilter = OutputFilter::Cutoff10MHz;
    s.outputLoad = OutputLoad::Infinite;
    s.outputImpedance = OutputImpedance::Ohms75;
    s.rampPolarity = Polarity::Inverted;
    s.frequencyMode = FrequencyMode::Sweep;
    s.frequencyRange = 1;
    s.referenceSource = ReferenceSource::Eclt1;
    s.referenceFrequency = 10e6;
    s.frequency = 1234.5678901234567;
    s.sweepStart = 1e-3;
    s.sweepStop = 4.2e7;
    s.sweepTime = 2.5;
    s.sweepSpacing = SweepSpacing::Linear;
    s.sweepDirection = SweepDirection::Down;
    s.fskSource = FskSource::Ttlt7;
    s.fskFrequency1 = 1000;
    s.fskFrequency2 = 2000.125;
    s.pmState = OnOff::On;
    s.pmSource = PmSource::LocalBus;
    s.pmUnits = PmUnits::Radians;
    s.pmDeviation = 3.141592653589793;
    s.input1Impedance = InputImpedance::Megohm1;
    s.input2Impedance = InputImpedance::Ohms75;
    s.input1Attenuation = 20;
    s.input2Attenuation = 40;
    s.output2Impedance = Output2Impedance::Ohms0;
    s.output2Attenuation = Attenuation::Db20;
    s.output2State = OnOff::On;
    s.output3Impedance = OutputImpedance::Ohms75;
    s.output4Impedance = OutputImpedance::Ohms50;
    // The third point is the smallest magnitude a double can hold and the fourth the largest
    // finite double, so both ends of the exponent range have to survive the text.
    s.segments = {{"RAMP1", {0.0, 0.25, -5e-324, 1.7976931348623157e308}}, {"SQ_2", {1.0}}};
    // Dwell counts 0 and 2147483647 are the two ends of the range the reader takes. RAMP1 appears
    // twice to show that repeated entries and their order are kept.
    s.sequences = {{"SEQ1", {{2, "RAMP1"}, {0, "SQ_2"}, {2147483647, "RAMP1"}}}};
    s.frequencyList = std::vector<double>{1e3, 2e3, 3.3e3};
    s.userFunction = "SEQ1";
    s.segmentEditorName = "EDIT1";
    s.segmentEditorPoints = std::vector<double>{0.5, -0.5};
    s.sequenceEditorName = "EDSEQ";
    s.sequenceEditorEntries = std::vector<SetupSequenceEntry>{{3, "RAMP1"}};
    // An empty editor list is still saved, as a line holding only the unit. This differs from
    // frequencyList, which the reader refuses when it has no points.
    s.frequencyEditorPoints = std::vector<double>{};
    s.running = OnOff::On;
    return s;
}

TEST(SetupFile, FullSetupRoundTripsThroughTextUnderADecimalCommaLocale) {
    // Under this locale the C library's number functions write and expect a decimal comma, which
    // would also clash with the comma between list points. The test fails when the locale is not
    // installed, since a pass without it would prove nothing.
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    const InstrumentSetup saved = FullSetup();
    std::string text;
    std::string error;
    ASSERT_TRUE(SetupText(saved, text, error)) << error;

    // Readable: the header, named keys, units and "." decimals.
    EXPECT_EQ(text.rfind("kvx7720-setup 1.0\n", 0), 0u) << text;
    // Each expected text is enclosed in line ends, so it matches a whole line and not part of a
    // longer key or value. The amplitude shows its unit taken from voltageUnit, and the point
    // lists show one unit after the last number.
    for (const char* line :
         {"\nidentity = KVX,7720,0,A.01.00\n", "\nprogram = kvx7720-sfp 2.2.2\n",
          "\nfunctionCode = USER\n", "\namplitude = 0.30000000000000004 VPP\n",
          "\nvoltageOffset = -0.3333333333333333 V\n", "\nsweepStart = 0.001 Hz\n",
          "\npmDeviation = 3.141592653589793 RAD\n", "\noutputLoad = INF\n",
          "\ninput1Attenuation = 20 dB\n", "\nsegment.1.name = RAMP1\n",
          "\nsegment.1.points = 0, 0.25, -5e-324, 1.7976931348623157e+308 V\n",
          "\nsequence.1.entries = 2 RAMP1, 0 SQ_2, 2147483647 RAMP1\n",
          "\nfrequencyEditor.points = Hz\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    const SetupReadResult read = ParseSetup(text);
    ASSERT_TRUE(read.ok) << read.error;
    // No unknown keys means that the reader knows each key the writer put out.
    EXPECT_TRUE(read.unknownKeys.empty());
    EXPECT_EQ(read.setup, saved);
}

TEST(SetupFile, SavesAtomicallyAndReadsTheFileBack) {
    TestFileDir dir("kvx-setup");
    const std::string path = dir.PathOf("bench.setup");
    // An existing file makes the save a replacement. Its mode is then set with chmod, which the
    // umask does not alter, to a value that a newly created file would be unlikely to get by
    // itself.
    TestFileDir::Write(path, "old contents");
    ::chmod(path.c_str(), 0640);
    const FileWriteResult written = WriteSetupFile(path, FullSetup());
    ASSERT_TRUE(written.ok) << written.error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file keeps its mode";
    int files = 0;
    // The directory should hold bench.setup alone; a temporary file left from the save would make
    // the count 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.dir))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary file left behind";

    const SetupReadResult read = ReadSetupFile(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.setup, FullSetup());
}

TEST(SetupFile, MissingKeysStayUnsetAndUnknownKeysAreListed) {
    // This text gathers what the reader tolerates: a higher minor version, a CRLF line end, a
    // comment, a blank line, extra blanks and a unit in lower case.
    const SetupReadResult read = ParseSetup("kvx7720-setup 1.7\r\n"
                                            "# a comment\n"
                                            "\n"
                                            "  amplitude   =  2.5 vrms  \n"
                                            "colour = blue\n"
                                            "segment.1.colour = red\n");
    ASSERT_TRUE(read.ok) << read.error;
    // Starts with nothing set, so the comparison also proves that absent keys stay unset. The one
    // amplitude line fills two fields, the number and the voltage unit.
    InstrumentSetup expected;
    expected.amplitude = 2.5;
    expected.voltageUnit = VoltageUnit::VoltsRms;
    EXPECT_EQ(read.setup, expected);
    EXPECT_EQ(read.unknownKeys,
              (std::vector<std::string>{"line 5: colour", "line 6: segment.1.colour"}));
}

TEST(SetupFile, RefusesABadTextNamingTheLineAndKey) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const std::string head = "kvx7720-setup 1.0\n";
    // A duplicate is reported where it occurs the second time, and a missing partner at the line
    // of the key that is there. "1e999" overflows a double and counts as not finite. The control
    // character literal is split in two because "\x01B" would be taken as one hex escape. In the
    // UTF-8 case, C3 opens a two-byte character and 28 cannot continue it.
    const Case cases[] = {
        {"empty", "", "line 1: not a kvx7720 setup"},
        {"list file", "0.1,0.2,0.3", "line 1: not a kvx7720 setup"},
        {"other format", "kvx7720-setupX 1\n", "line 1: not a kvx7720 setup"},
        {"bad version", "kvx7720-setup one\n", "line 1: not a kvx7720 setup"},
        {"newer major", "kvx7720-setup 2.0\nfoo = 1\n",
         "line 1: setup format version 2.0 is newer than this program reads (1)"},
        {"no equals", head + "amplitude 1 V\n", "line 2: syntax error: expected \"key = value\""},
        {"empty key", head + " = 1 V\n", "line 2: syntax error: expected \"key = value\""},
        {"twice", head + "frequency = 1 Hz\nfrequency = 2 Hz\n", "line 3 (frequency): given twice"},
        {"word for a number", head + "frequency = fast Hz\n",
         "line 2 (frequency): not a number: \"fast\""},
        {"comma decimal", head + "frequency = 1,5 Hz\n",
         "line 2 (frequency): not a number: \"1,5\""},
        {"wrong unit", head + "\n\nvoltageOffset = 1 mV\n",
         "line 4 (voltageOffset): the unit must be V"},
        {"no unit", head + "sweepTime = 1\n", "line 2 (sweepTime): the unit must be s"},
        {"infinite", head + "frequency = inf Hz\n",
         "line 2 (frequency): not a finite number: \"inf\""},
        {"nan", head + "sweepStop = nan Hz\n", "line 2 (sweepStop): not a finite number: \"nan\""},
        {"too large", head + "sweepStop = 1e999 Hz\n",
         "line 2 (sweepStop): not a finite number: \"1e999\""},
        {"nan in a list", head + "frequencyList = 1, nan Hz\n",
         "line 2 (frequencyList): not a finite number: \"nan\""},
        {"empty frequency list", head + "frequencyList = Hz\n",
         "line 2 (frequencyList): no points"},
        {"unknown keyword", head + "functionCode = SAW\n",
         "line 2 (functionCode): not one of DC, SIN, SQU, TRI, RAMP, USER: \"SAW\""},
        {"amplitude unit", head + "amplitude = 1 volts\n",
         "line 2 (amplitude): the unit must be one of DBM, V, VPK, VPP, VRMS, W"},
        {"range not whole", head + "frequencyRange = 0.5\n",
         "line 2 (frequencyRange): not a whole number: \"0.5\""},
        {"attenuation range", head + "input1Attenuation = 40000 dB\n",
         "line 2 (input1Attenuation): out of range -32768 to 32767: 40000"},
        {"semicolon name", head + "userFunction = A;*RST\n",
         "line 2 (userFunction): the name \"A;*RST\" holds a character a name may not hold"},
        {"quote name", head + "segment.1.name = A\"B\nsegment.1.points = 1 V\n",
         "line 2 (segment.1.name): the name \"A\"B\" holds a character a name may not hold"},
        {"quote in an entry", head + "sequence.1.name = S\nsequence.1.entries = 1 'X'\n",
         "line 3 (sequence.1.entries): the name \"'X'\" holds a character a name may not hold"},
        {"control character",
         head + "segmentEditor.name = A\x01"
                "B\n",
         "line 2: a control character in the line"},
        {"not UTF-8", head + "identity = \xC3\x28\n", "line 2: not UTF-8 text"},
        {"segment without points", head + "segment.3.name = A\n",
         "line 2 (segment.3.name): no segment.3.points"},
        {"points without name", head + "segment.1.points = 1 V\n",
         "line 2 (segment.1.points): no segment.1.name"},
        {"segment twice",
         head + "segment.1.name = A\nsegment.1.points = 1 V\n"
                "segment.2.name = A\nsegment.2.points = 2 V\n",
         "line 4 (segment.2.name): the segment \"A\" is defined twice"},
        {"dwell count", head + "sequence.1.name = S\nsequence.1.entries = -1 A\n",
         "line 3 (sequence.1.entries): out of range 0 to 2147483647: -1"},
    };
    for (const Case& c : cases) {
        const SetupReadResult read = ParseSetup(c.text);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
        // A refused text must leave a default setup, even when earlier lines were good: in the
        // "twice" case the first frequency had already been read.
        EXPECT_EQ(read.setup, InstrumentSetup{}) << c.name;
    }
}

TEST(SetupFile, RefusesFilesThatAreNotSmallRegularFilesUnread) {
    TestFileDir dir("kvx-setup");
    const std::string big = dir.PathOf("big.setup");
    {
        // Extending the file with ftruncate gives it 16777217 bytes, one over the limit, without
        // writing that much data.
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // A sparse file just over the limit: its size alone refuses it.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSetupFileMaxBytes) + 1), 0);
        ::close(fd);
    }
    const std::string fifo = dir.PathOf("fifo.setup");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // reader that opened it that way would hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    for (const Case& c :
         {Case{big, "Cannot open \"" + big + "\": Larger than 16777216 bytes"},
          Case{fifo, "Cannot open \"" + fifo + "\": Not a regular file"},
          Case{dir.dir.string(), "Cannot open \"" + dir.dir.string() + "\": Is a directory"},
          Case{dir.PathOf("none"),
               "Cannot open \"" + dir.PathOf("none") + "\": No such file or directory"}}) {
        const SetupReadResult read = ReadSetupFile(c.path);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.error);
    }
    // A file exactly at the limit is read (and refused for what it holds).
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kSetupFileMaxBytes)), 0);
    // The stretched file reads as zero bytes, so it passes the size check and fails at the header.
    // ReadSetupFile puts the quoted path in front of the parser's message.
    EXPECT_EQ(ReadSetupFile(big).error, "\"" + big + "\" line 1: not a kvx7720 setup");
}

TEST(SetupFile, WriterRefusesWhatCouldNotBeReadBack) {
    struct Case {
        const char* name;
        InstrumentSetup setup;
        const char* error;
    };
    InstrumentSetup semicolon;
    semicolon.segments = {{"A;B", {1.0}}};
    InstrumentSetup infinite;
    infinite.frequency = std::numeric_limits<double>::infinity();
    InstrumentSetup badEntry;
    // An entry is written as count, blank, name, so a name with a blank in it could not be told
    // apart when read back.
    badEntry.sequences = {{"S", {{1, "two words"}}}};
    // The messages use the numbered keys of the file, counted from 1, although the setup holds
    // plain lists.
    for (const Case& c :
         {Case{"name", semicolon, "segment.1.name: the name \"A;B\" cannot be saved"},
          Case{"number", infinite, "frequency: not a finite number: \"inf\""},
          Case{"entry", badEntry, "sequence.1.entries: the entry \"two words\" cannot be saved"}}) {
        std::string text;
        std::string error;
        EXPECT_FALSE(SetupText(c.setup, text, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // A refusal must hand over no partly built text that a caller might save.
        EXPECT_TRUE(text.empty()) << c.name;
    }
}

} // namespace
