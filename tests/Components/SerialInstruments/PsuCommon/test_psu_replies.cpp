// The power supplies' reply checks, values and the B5-85/1 settings frame, as
// the polling frame's reply assembly meets them byte by byte.
#include <PsuReplies.h>

#include <kuv/numbers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuvserial;
using namespace kuvserial::psu;

namespace {

// The replies an assembler with this check completes from the chunks, in order.
std::vector<QByteArray> assemble(ReplyAssembler::Check check, const std::vector<QByteArray>& chunks) {
    // One assembler takes the whole list of chunks, so a reply begun in one chunk can be completed
    // by the next.
    ReplyAssembler a(std::move(check));
    std::vector<QByteArray> out;
    for (const QByteArray& c : chunks) {
        const auto* p = reinterpret_cast<const unsigned char*>(c.constData());
        int left = int(c.size());
        // An append may use fewer bytes than it is offered, because it stops where a reply is
        // complete. The rest is offered again: "1\r2\r" comes out as "1\r" and then "2\r". The
        // loop relies on append using at least one byte per call, otherwise left would never reach
        // 0.
        while (left > 0) {
            QByteArray r;
            bool done = false;
            const int used = a.append(p, left, &r, &done);
            // Bytes still waiting in the assembler when the chunks run out are not returned, so an
            // empty expected list means that no reply was completed.
            if (done) out.push_back(r);
            p += used;
            left -= used;
        }
    }
    return out;
}

// Builds a reply with its checksum: 12500, 1000 and 25 give "M*12500*01000*25*0000", 21
// characters, followed by the two of the checksum. The widths in the format are minimums, so a
// figure with more digits would make the frame longer than kB5ReplyLength.
QByteArray b5Frame(int mv, int ma, int deg) {
    const QByteArray head = QByteArray(kuv::csprintfStd("M*%05d*%05d*%02d*0000", mv, ma, deg).c_str());
    return head + b5Checksum(head);
}

} // namespace

TEST(PsuReplies, LineRepliesOfEachInstrument) {
    struct Case {
        const char* what;
        ReplyAssembler::Check check;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> replies;
    };
    // The chunk borders fall inside a number, between CR and LF and between the two unit letters,
    // since a serial port may split a reply at any byte.
    const Case cases[] = {
        {"PPE: at CR, across chunks", &ppeCheck, {"12.", "34\r"}, {"12.34\r"}},
        {"PPE: two replies", &ppeCheck, {"1\r2\r"}, {"1\r", "2\r"}},
        {"PPE: LF alone ends nothing", &ppeCheck, {"1\n2"}, {}},
        {"LPS: the value line, then OK in a second chunk", &lpsCheck, {"5.00\r\n", "OK\r\n"}, {"5.00\r\nOK\r\n"}},
        {"LPS: a command's OK before the reply is dropped", &lpsCheck, {"OK\r\n5.00\r\nOK\r\n"}, {"5.00\r\nOK\r\n"}},
        {"LPS: a line without OK keeps collecting", &lpsCheck, {"5.00\r\n", "6\r\n"}, {}},
        {"LPS: a line that is no number ends the reply", &lpsCheck, {"#?!\r\n", "OK\r\n"}, {"#?!\r\n"}},
        {"LPS: junk after the value line ends it", &lpsCheck, {"5.00\r\n#?!\r", "\n"}, {"5.00\r\n#?!\r\n"}},
        {"MCA: at VN", &mcaCheck, {"1500.0V", "N"}, {"1500.0VN"}},
        {"MCA: at AN, the rest separate", &mcaCheck, {"0.25ANx"}, {"0.25AN"}},
    };
    for (const Case& c : cases) EXPECT_EQ(assemble(c.check, c.chunks), c.replies) << c.what;
}

TEST(PsuReplies, ValuesAndWhatReadsAsNothing) {
    struct Case {
        const char* what;
        int kind;   // 0 PPE, 1 LPS, 2 MCA step 0, 3 MCA step 1
        QByteArray reply;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"PPE value", 0, "12.34\r", true, 12.34f},
        {"PPE blanks first", 0, " 0.5\r", true, 0.5f},
        {"PPE garbled", 0, "#?!\r", false, 0},
        {"PPE stray prefix", 0, "\x13\xff#1.0\r", false, 0},
        {"PPE too large for a float", 0, "1e40\r", false, 0},
        {"LPS value before OK", 1, "5.00\r\nOK\r\n", true, 5.0f},
        {"LPS no value", 1, "ERR\r\nOK\r\n", false, 0},
        {"LPS value without its OK", 1, "5.00\r\n#?!\r\n", false, 0},
        {"MCA voltage", 2, "1500.0VN", true, 1500.0f},
        {"MCA a current where the voltage belongs", 2, "0.2AN", false, 0},
        {"MCA current", 3, "0.25AN", true, 0.25f},
        {"MCA junk before the number", 3, "x0.25AN", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a reader that refuses a reply but still writes to its output is
        // noticed below.
        float v = -1;
        // Kinds 2 and 3 become the steps 0 and 1 of mcaValue. The step decides which unit is
        // accepted: "0.2AN" is a good current but is refused in the voltage step.
        const bool ok = c.kind == 0   ? ppeValue(c.reply, &v)
                        : c.kind == 1 ? lpsValue(c.reply, &v)
                                      : mcaValue(c.reply, c.kind - 2, &v);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) EXPECT_FLOAT_EQ(v, c.value) << c.what;
        else EXPECT_EQ(v, -1.0f) << c.what;
    }
}

TEST(PsuReplies, B5FramesAreFoundByTheirChecksumWhereverTheyStart) {
    const QByteArray good = b5Frame(12500, 1000, 25);
    // The offsets used further down (21 characters of text, then 2 of checksum) hold only for this
    // length, so the test stops here if it differs.
    ASSERT_EQ(good.size(), kB5ReplyLength);
    QByteArray bad = good;
    // The voltage text turns from 12500 into 19500 while the old checksum stays. The character
    // codes now add up to 7 more, so the two disagree.
    bad[3] = '9';   // checksum no longer matches
    // Much longer than a frame, so the search has to get past bytes that belong to no frame and
    // still keep the five good ones that end the first chunk.
    const QByteArray noise(600, '#');
    struct Case {
        const char* what;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> replies;
    };
    const Case cases[] = {
        {"whole", {good}, {good}},
        {"in two chunks", {good.left(10), good.mid(10)}, {good}},
        {"two stray bytes first", {"xy" + good}, {good}},
        {"600 bytes of noise first", {noise + good.left(5), good.mid(5)}, {good}},
        {"a frame with a wrong sum is never taken", {bad}, {}},
        {"a wrong frame, then a good one", {bad + good}, {good}},
    };
    for (const Case& c : cases) EXPECT_EQ(assemble(&b5Check, c.chunks), c.replies) << c.what;

    B5Reading r;
    ASSERT_TRUE(b5Reading(good, &r));
    EXPECT_FLOAT_EQ(r.voltage, 12.5f);
    EXPECT_FLOAT_EQ(r.current, 1.0f);
    EXPECT_FLOAT_EQ(r.temperature, 25.0f);
    QByteArray lower = good;   // digits in place of the figures: the sum may match, the frame is still refused
    lower[4] = 'A';
    // With the checksum worked out anew, both length and sum are right, so the refusal can only
    // come from the letter among the voltage digits.
    lower.replace(21, 2, b5Checksum(lower.left(21)));
    EXPECT_FALSE(b5Reading(lower, &r));
}

TEST(PsuReplies, B5SettingsFrameStaysFiveDigitsWide) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Volts and amps go out in thousandths, cut off and not rounded: 1.2349 gives 01234. Values
    // outside five digits stop at the ends, so 150 gives 99999 and -3 gives 00000, and NaN is sent
    // as zero.
    const struct {
        float volts, amps;
        const char* head;
    } cases[] = {
        {12.5f, 1.0f, "s*12500*01000*"}, {5.0f, 0.25f, "s*05000*00250*"}, {1.2349f, 0, "s*01234*00000*"},
        {150.0f, 0, "s*99999*00000*"},   {-3.0f, 0.5f, "s*00000*00500*"}, {nan, 120.0f, "s*00000*99999*"},
        {99.999f, 4.1f, "s*99999*04100*"},
    };
    for (const auto& c : cases) {
        const QByteArray head(c.head);
        EXPECT_EQ(b5SettingsFrame(c.volts, c.amps), QString::fromLatin1(head + b5Checksum(head))) << c.head;
    }
    // The checksum: the sum of the codes modulo 256, upper-case hexadecimal.
    EXPECT_EQ(b5Checksum("s*12500*01000*"), QByteArray(kuv::csprintfStd("%02X", b5Sum("s*12500*01000*")).c_str()));
    // 3 * 255 = 765, and 765 - 2 * 256 = 253 = 0xFD. Codes above 127 show whether the sum is
    // brought into 0..255 even where char is signed and the plain total would be -3.
    EXPECT_EQ(b5Sum(QByteArray(3, char(0xFF))), 0xFD);
}

TEST(PsuReplies, SettingsClampAndNotANumberKeepsThePrevious) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The arguments are the value, the lower limit, the upper limit and the previous setting. A
    // number out of range goes to the nearer limit, here 33, and not back to the previous 5.
    EXPECT_EQ(clampSetting(40, 0, 33, 5), 33);
    EXPECT_EQ(clampSetting(-1, 0, 3, 2), 0);
    // NaN compares false with both limits, so comparisons alone would let it through to the
    // instrument. The previous setting is kept instead.
    EXPECT_EQ(clampSetting(nan, 0, 3, 2), 2);
    // Infinities still have an order, so they are clamped like other numbers and do not fall back
    // to the previous setting.
    EXPECT_EQ(clampSetting(inf, 0, 3, 2), 3);
    EXPECT_EQ(clampSetting(-inf, 1, 34, 2), 1);
}
