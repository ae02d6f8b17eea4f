// The transcript of what a program wrote to its terminal: read whole from
// the far end however it arrives, searched in order, and shown on failure.
#include "support/detail/fd.hpp"
#include "support/detail/transcript.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The whole text has to go in with one write, as a short count or -1 fails the assertion.
// ASSERT_EQ leaves only this helper, so the calling test still runs on to its own checks. Most
// callers write before they read, so their bytes must fit into the pipe's buffer.
void write_all(const proc::Fd& fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The far end of a pipe, non-blocking, as the test reads a pty's master.
struct FarEnd {
    proc::Pipe pipe = proc::make_pipe();
    // Only the read end is made non-blocking, so reading an empty pipe fails at once instead of
    // hanging. The struct holds both ends, so the reader meets no end of file while it lives.
    FarEnd() { proc::set_nonblocking(pipe.read); }
};

TEST(Transcript, ReadsEverythingThatHasArrivedInOneCall)
{
    const FarEnd far;
    const std::string big(10000, 'x');
    write_all(far.pipe.write, big);
    write_all(far.pipe.write, "end");
    proc::Transcript transcript;
    // The 10003 bytes need more than one block of 4096, so a single call has to go on reading
    // until the pipe is empty.
    transcript.read_from(far.pipe.read.get(), 0ms);
    EXPECT_EQ(transcript.text(), big + "end") << "read_from kept only part of what had arrived";
}

TEST(Transcript, KeepsWhatArrivesInSeveralReads)
{
    const FarEnd far;
    proc::Transcript transcript;
    for (const char* chunk : {"Druecken ", "Sie ", "eine"}) {
        write_all(far.pipe.write, chunk);
        // A time of 0 ms is enough, because the chunk is already in the pipe when the read starts.
        transcript.read_from(far.pipe.read.get(), 0ms);
    }
    EXPECT_EQ(transcript.text(), "Druecken Sie eine") << "read_from dropped an earlier read";
}

TEST(Transcript, WaitsForTheFirstByteUpToItsTime)
{
    const FarEnd far;
    // The thread uses `far` by reference, so it is joined before `far` goes out of scope;
    // destroying a thread still joinable would end the program.
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        write_all(far.pipe.write, "late");
    });
    proc::Transcript transcript;
    // The 5 s are only an upper limit: the byte is due after about 50 ms.
    transcript.read_from(far.pipe.read.get(), 5s);
    later.join();
    EXPECT_EQ(transcript.text(), "late") << "read_from did not wait for the first byte";
}

TEST(Transcript, ReturnsAtOnceWhenNothingArrives)
{
    const FarEnd far;
    proc::Transcript transcript;
    const auto started = std::chrono::steady_clock::now();
    transcript.read_from(far.pipe.read.get(), 0ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "read_from waited with nothing to read";
    EXPECT_EQ(transcript.text(), "");
}

TEST(Transcript, FindsATextThatArrivedAcrossReads)
{
    proc::Transcript transcript;
    transcript.append("Druecken Sie");
    // A failed search must not move the search position, or the complete text, which starts at
    // byte 0, would be missed below.
    EXPECT_FALSE(transcript.find_next("Druecken Sie eine")) << "find_next matched half of the text";
    transcript.append(" eine Taste");
    EXPECT_TRUE(transcript.find_next("Druecken Sie eine")) << "find_next missed the text across two reads";
}

TEST(Transcript, FindsAMultiLineTextOnlyWithItsLastLine)
{
    proc::Transcript transcript;
    transcript.append("first\r\nsecond\r\n");
    EXPECT_FALSE(transcript.find_next("first\r\nsecond\r\nthird")) << "find_next matched without the last line";
    transcript.append("thi");
    EXPECT_FALSE(transcript.find_next("first\r\nsecond\r\nthird")) << "find_next matched with the last line cut";
    transcript.append("rd");
    EXPECT_TRUE(transcript.find_next("first\r\nsecond\r\nthird"));
}

TEST(Transcript, FindsEachTextAfterThePreviousMatch)
{
    proc::Transcript transcript;
    transcript.append("one two one three");
    EXPECT_TRUE(transcript.find_next("two"));
    // The first match ends at byte 7. This miss leaves the position there, so the next search
    // finds the "one" at byte 8 and moves on to byte 11, with only "three" still ahead.
    EXPECT_FALSE(transcript.find_next("two")) << "find_next found the same text twice";
    EXPECT_TRUE(transcript.find_next("one")) << "find_next missed the later match";
    EXPECT_FALSE(transcript.find_next("one")) << "find_next went back before its previous match";
    EXPECT_TRUE(transcript.find_next("three"));
}

TEST(Transcript, TellsWhatIsNewSinceThePreviousMatch)
{
    proc::Transcript transcript;
    transcript.append("prompt> ");
    // Before any match, the whole text counts as new.
    EXPECT_TRUE(transcript.has_new_text());
    ASSERT_TRUE(transcript.find_next("prompt> "));
    EXPECT_FALSE(transcript.has_new_text()) << "has_new_text after everything was matched";
    transcript.append("\x1b[A");
    EXPECT_TRUE(transcript.has_new_text()) << "has_new_text missed what came after the match";
    EXPECT_EQ(transcript.shown_new_text(), "\\x1b[A");
}

TEST(Transcript, ShowsEverythingWithThePlaceOfTheLastMatch)
{
    proc::Transcript transcript;
    transcript.append("ab\r\ncd\x1b");
    ASSERT_TRUE(transcript.find_next("ab"));
    const std::string shown = transcript.shown();
    // "ab" fills bytes 0 and 1, so the search position is 2.
    EXPECT_THAT(shown, HasSubstr("seen up to byte 2"));
    EXPECT_THAT(shown, HasSubstr("ab\\r\\n\ncd\\x1b"));
}

// Whatever the size of what arrives, around the reader's own blocks of
// 4096 bytes, all of it is read, in order.
class ReadSize : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReadSize, AllOfItIsRead)
{
    const FarEnd far;
    std::string sent;
    for (std::size_t i = 0; i < GetParam(); ++i) {
        // The letters repeat every 26 bytes and 4096 leaves a remainder of 14, so the second block
        // starts with 'o' and swapped blocks would show.
        sent += static_cast<char>('a' + (i % 26));
    }
    write_all(far.pipe.write, sent);
    proc::Transcript transcript;
    transcript.read_from(far.pipe.read.get(), 0ms);
    EXPECT_EQ(transcript.text().size(), sent.size());
    // Comparing inside EXPECT_TRUE keeps up to 60000 bytes out of the failure message.
    EXPECT_TRUE(transcript.text() == sent) << "read_from changed what arrived";
}

// The sizes lie on and beside block borders, 12289 being three blocks and one byte. The largest
// stays below the 65536 bytes a Linux pipe holds by default, as nothing reads until the write is
// done.
INSTANTIATE_TEST_SUITE_P(Bytes, ReadSize, ::testing::Values(1, 4095, 4096, 4097, 8192, 12289, 60000),
                         [](const ::testing::TestParamInfo<std::size_t>& tested) {
                             return std::to_string(tested.param);
                         });

// A failure shows what was typed and what came back, in order, with the
// time of each since the transcript began.
TEST(Transcript, ShowsWhatWasTypedAndWhatCameBackWithTheirTimes)
{
    proc::Transcript transcript;
    transcript.append("Taste . . .");
    std::this_thread::sleep_for(30ms);
    transcript.typed("x\x03");
    std::this_thread::sleep_for(30ms);
    transcript.append("\r\n");
    const std::string shown = transcript.shown();
    const auto came = shown.find(" came  \"Taste . . .\"");
    const auto typed = shown.find(" typed \"x\\x03\"");
    const auto line_end = shown.find(" came  \"\\r\\n\"");
    ASSERT_NE(came, std::string::npos) << shown;
    ASSERT_NE(typed, std::string::npos) << shown;
    ASSERT_NE(line_end, std::string::npos) << shown;
    EXPECT_LT(came, typed);
    EXPECT_LT(typed, line_end);
    // The times, in seconds with milliseconds, rise with the sleeps.
    const auto seconds_before = [&](std::size_t at) { return std::stod(shown.substr(shown.rfind('\n', at) + 1)); };
    // seconds_before goes back to the start of the entry's line, where stod reads the leading
    // number and ignores the rest. Without an earlier newline, npos + 1 wraps to 0, the start of
    // the text.
    EXPECT_LT(seconds_before(came), 0.02);
    // sleep_for never sleeps less than asked, so the lower limits hold on a slow machine too.
    EXPECT_GE(seconds_before(typed), 0.03);
    EXPECT_GE(seconds_before(line_end), 0.06);
    EXPECT_EQ(transcript.text(), "Taste . . .\r\n") << "what was typed is not on the screen";
}

TEST(Printable, SpellsOutControlAndNonAsciiBytes)
{
    // A newline is spelled out and then also breaks the line, while the two UTF-8 bytes of one
    // letter are escaped separately.
    EXPECT_EQ(proc::printable("a\tb\r\n\x7f\xc3\xa4 z"), "a\\x09b\\r\\n\n\\x7f\\xc3\\xa4 z");
}

} // namespace
