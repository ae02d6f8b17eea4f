/*
 * Sets up the three standard streams a child is to start with and keeps the test's ends of them.
 * The constructor makes the input, then the output, then the error stream, and leaves the child's
 * ends in ends_. started() is to follow once the child has its copies, and the destructor ends the
 * helper process that leads another session, if one was forked. Ends taken from a Pty or from
 * output_pipe_ are not held in the child_ members, so started() leaves them open.
 */
#include "support/detail/streams.hpp"

#include "support/detail/child.hpp"
#include "support/detail/fd.hpp"
#include "support/detail/output_pipe.hpp"
#include "support/detail/pty.hpp"
#include "support/temp_dir.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace proc {

namespace {

void write_whole(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail("writing a child's input");
        }
        written += static_cast<std::size_t>(n);
    }
}

// The name of the terminal `fd` is open on.
std::string terminal_name(int fd)
{
    std::array<char, 256> found{};
    // ttyname_r() returns its error number, so it is copied to errno, where the other failing
    // calls leave theirs.
    if (const int failed = ::ttyname_r(fd, found.data(), found.size()); failed != 0) {
        errno = failed;
        fail("ttyname_r");
    }
    return found.data();
}

// One byte with room for one descriptor beside it (SCM_RIGHTS), the way
// the other session's /dev/tty comes over.
struct DescriptorMessage {
    char byte = 0;
    iovec payload{&byte, 1};
    // CMSG_FIRSTHDR() yields a cmsghdr pointer into this array, so the bytes need that type's
    // alignment.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    DescriptorMessage()
    {
        message.msg_iov = &payload;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
    }
    // A copy's pointers would still lead into the object it came from.
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// The process that leads another session on `pty`: it makes the pty its
// controlling terminal, opens /dev/tty, hands that descriptor over `link`,
// then waits until the test closes its end of the link. Only what it needs
// stays open in it: a pty master of the test's held there would keep that
// terminal from hanging up.
[[noreturn]] void lead_other_session(int link, int terminal)
{
    // The three calls close what lies below, between and above the two descriptors kept: for 5 and
    // 8 that is 3 to 4, 6 to 7, and 9 up. An empty range, as between neighbours, is refused and
    // closes nothing. The test's end of the link goes too; held open here, it would keep the
    // read() below from seeing the end.
    const int low = link < terminal ? link : terminal;
    const int high = link < terminal ? terminal : link;
    ::close_range(3, static_cast<unsigned>(low) - 1, 0);
    ::close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
    ::close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
    if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
        _exit(1);
    }
    // /dev/tty stands for the caller's controlling terminal, so this has to come after TIOCSCTTY.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        _exit(2);
    }
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &tty, sizeof tty);
    // The one byte is needed: a stream socket passes a descriptor only along with data.
    if (::sendmsg(link, &sent.message, 0) != 1) {
        _exit(3);
    }
    // The leader must stay alive while the descriptor is in use, because a session leader's exit
    // hangs up its controlling terminal.
    while (::read(link, &sent.byte, 1) != 0 && errno == EINTR) {
    }
    _exit(0);
}

Fd receive_descriptor(const Fd& link)
{
    DescriptorMessage received;
    if (::recvmsg(link.get(), &received.message, MSG_CMSG_CLOEXEC) != 1) {
        fail("receiving the other session's /dev/tty");
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        throw std::runtime_error("the other session sent no descriptor");
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return Fd(above_standard_streams(fd));
}

} // namespace

ChildStreams::ChildStreams(Input in, const std::string& input, Output out, const Pty* terminal, bool feed_now)
{
    make_input(in, input, terminal, feed_now);
    make_output(out, terminal);
    // settings() reads through the slave, which the hung-up case has closed.
    if (second_ && in != Input::pty_master_hung_up) {
        second_at_start_ = second_->settings();
    }
    if (terminal != nullptr) {
        ends_[2] = terminal->slave();
    } else {
        Pipe err = make_pipe();
        child_err_ = std::move(err.write);
        from_error_ = std::move(err.read);
        ends_[2] = child_err_.get();
    }
}

void ChildStreams::make_input(Input in, const std::string& input, const Pty* terminal, bool feed_now)
{
    switch (in) {
    case Input::terminal:
    case Input::terminal_as_dev_tty:
        if (terminal == nullptr) {
            throw std::logic_error("a child without a terminal cannot read one");
        }
        ends_[0] = in == Input::terminal ? terminal->slave() : dev_tty_stream;
        return;
    case Input::bytes:
    case Input::bytes_held_open: {
        Pipe pipe = make_pipe();
        child_in_ = std::move(pipe.read);
        to_input_ = std::move(pipe.write);
        break;
    }
    case Input::socket: {
        std::array<int, 2> pair{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
            fail("socketpair");
        }
        child_in_ = Fd(above_standard_streams(pair[0]));
        to_input_ = Fd(above_standard_streams(pair[1]));
        break;
    }
    case Input::closed:
        return;
    case Input::dev_null:
        child_in_ = open_fd("/dev/null", O_RDONLY);
        break;
    case Input::directory:
        child_in_ = open_fd("/", O_RDONLY | O_DIRECTORY);
        break;
    case Input::file:
        files_.emplace();
        files_->write("input", input);
        child_in_ = open_fd(files_->file("input").c_str(), O_RDONLY);
        break;
    case Input::pipe_write_end: {
        Pipe pipe = make_pipe();
        child_in_ = std::move(pipe.write);
        // The read end stays open here; without a reader, a write by the child would raise
        // SIGPIPE.
        held_ = std::move(pipe.read);
        break;
    }
    case Input::pty_master:
        second_.emplace();
        // A duplicate, so that started() can close child_in_ and leave the master in second_ open.
        child_in_ = Fd(::fcntl(second_->master(), F_DUPFD_CLOEXEC, 3));
        // What is written to the slave comes out at the master, so the input is there before the
        // child starts, whatever feed_now says.
        write_whole(second_->slave(), input);
        break;
    case Input::pty_master_hung_up:
        second_.emplace();
        child_in_ = Fd(::fcntl(second_->master(), F_DUPFD_CLOEXEC, 3));
        second_->close_slave();
        break;
    case Input::other_session_tty: {
        second_.emplace();
        std::array<int, 2> pair{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
            fail("socketpair");
        }
        holder_link_ = Fd(above_standard_streams(pair[0]));
        Fd theirs(above_standard_streams(pair[1]));
        holder_ = ::fork();
        if (holder_ < 0) {
            fail("fork");
        }
        if (holder_ == 0) {
            lead_other_session(theirs.get(), second_->slave());
        }
        // This copy has to go before the receive: if the leader dies early, recvmsg() then sees
        // the end of the link instead of waiting on.
        theirs.reset();
        child_in_ = receive_descriptor(holder_link_);
        break;
    }
    case Input::write_only_terminal: {
        if (terminal == nullptr) {
            second_.emplace();
            terminal = &*second_;
        }
        // Opened anew by name, because a duplicate of the slave would keep its read access;
        // O_NOCTTY keeps it from becoming the test's controlling terminal.
        child_in_ = open_fd(terminal_name(terminal->slave()).c_str(), O_WRONLY | O_NOCTTY);
        break;
    }
    }
    ends_[0] = child_in_ ? child_in_.get() : closed_stream;
    if (feed_now && to_input_) {
        // No child reads yet, so the input has to fit the buffer of the pipe or socket, or this
        // blocks. Closing the end afterwards gives the child an end of file after the bytes;
        // bytes_held_open leaves it waiting for more.
        write_whole(to_input_.get(), input);
        if (in != Input::bytes_held_open) {
            to_input_.reset();
        }
    }
}

void ChildStreams::make_output(Output out, const Pty* terminal)
{
    switch (out) {
    case Output::terminal:
        if (terminal == nullptr) {
            throw std::logic_error("a child without a terminal cannot write to one");
        }
        ends_[1] = terminal->slave();
        return;
    case Output::pipe:
        if (terminal != nullptr) {
            output_pipe_.emplace();
            ends_[1] = output_pipe_->program_end();
            return;
        }
        {
            Pipe pipe = make_pipe();
            child_out_ = std::move(pipe.write);
            from_output_ = std::move(pipe.read);
        }
        break;
    case Output::full_pipe:
        output_pipe_.emplace();
        output_pipe_->fill();
        ends_[1] = output_pipe_->program_end();
        return;
    case Output::closed:
        return;
    case Output::dev_full:
        child_out_ = open_fd("/dev/full", O_WRONLY);
        break;
    case Output::broken_pipe:
        child_out_ = std::move(make_pipe().write); // its reader closes here, before the child starts
        break;
    case Output::file:
        // Input::file may have filled files_ already, with the input in it; a second emplace()
        // would replace that object.
        if (!files_) {
            files_.emplace();
        }
        // The file is made first, as the open below does not pass O_CREAT.
        files_->write("output", "");
        child_out_ = open_fd(files_->file("output").c_str(), O_WRONLY);
        break;
    }
    ends_[1] = child_out_ ? child_out_.get() : closed_stream;
}

ChildStreams::~ChildStreams()
{
    // To kill(), 0 and -1 mean many processes, so nothing is sent unless a helper was forked.
    // waitpid() then reaps it and leaves no zombie.
    if (holder_ > 0) {
        holder_link_.reset();
        signal_child(holder_, SIGKILL);
        ::waitpid(holder_, nullptr, 0);
    }
}

void ChildStreams::started()
{
    // While a copy of a write end is open here, the test's reads from that pipe cannot reach the
    // end of file, even after the child has gone.
    child_in_.reset();
    child_out_.reset();
    child_err_.reset();
}

std::string ChildStreams::output_file() const
{
    return files_ ? files_->read("output") : std::string();
}

} // namespace proc
