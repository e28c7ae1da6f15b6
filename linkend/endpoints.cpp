/*
 * Carries paced sentences to a serial device, a pseudo-terminal or a set of TCP clients. openPort,
 * openPty and openTcp each prepare a non-blocking descriptor and hand it to an endpoint that owns
 * and closes it; on failure they return null and put the reason in why. Sentences pass through a
 * Writer, which holds the unsent tail of at most one sentence per descriptor. The caller polls
 * what watch() lists and passes the results to serviced(), which finishes such tails and drops
 * whatever receivers send. Only opening failures and lasting write errors of the serial kinds
 * surface as text; a failing TCP client is just dropped.
 */
#include "linkend/endpoints.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "frontpanel/script_text.h"

namespace linkend {
namespace {

std::string errnoText(int error) { return std::strerror(error); }

// The send buffer asked of the kernel for each accepted client; Linux doubles the value it is
// given.
constexpr int clientBufferBytes = 4096;

// Pairs a rate in baud with the termios constant for it, which on Linux is a code and not the
// number itself, so the two cannot be cast into each other.
struct BaudRow {
    int baud;
    speed_t speed;
};
constexpr BaudRow baudRows[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},     {200, B200},
    {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Looks for an exact match only, with no rounding to a near rate: 9600 yields B9600, while 9601
// returns false and leaves speed as it was.
bool speedOf(int baud, speed_t& speed)
{
    for (const BaudRow& row : baudRows)
        if (row.baud == baud) {
            speed = row.speed;
            return true;
        }
    return false;
}

// Raw bytes in the framing: no echo, no line editing, no CR to LF, so the
// receiver reads what was sent. (A Linux pseudo-terminal keeps the speed,
// the stop bits and the parity's sense, but always reports 8 data bits
// without parity: its driver does not model a line.)
std::string setTerminal(int fd, linkout::Framing framing, int baud)
{
    // Starts from the settings the device has now, so flags not touched below keep their state.
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return errnoText(errno);
    ::cfmakeraw(&t);
    // cfmakeraw has just chosen 8 bits without parity, so the framing must be applied after it.
    // CSIZE is a field of several bits and has to be cleared before CS7 or CS8 is set. Dropping
    // CRTSCTS keeps a receiver without handshake lines from stopping the output.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a three-wire cable without carrier works; CREAD
    // enables reception.
    t.c_cflag |= (framing.dataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    // Parity takes two flags: 7E1 ends up as CS7 with PARENB alone, 7O1 as CS7 with PARENB and
    // PARODD. 'N' sets neither.
    if (framing.parity != 'N') t.c_cflag |= PARENB;
    if (framing.parity == 'O') t.c_cflag |= PARODD;
    if (framing.stopBits == 2) t.c_cflag |= CSTOPB;
    // With software flow control on, XON and XOFF bytes coming in would be swallowed and could
    // pause the output.
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    speed_t speed{};
    // Checked before tcsetattr, so an unknown rate leaves the device exactly as it was.
    if (!speedOf(baud, speed)) return "no such baud rate: " + std::to_string(baud);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return errnoText(errno);
    return {};
}

// A descriptor written without waiting: a sentence that does not fit whole
// keeps its rest, which goes before anything new; while a rest waits, new
// sentences are skipped. A socket is written with send() without SIGPIPE,
// since a TCP client that left must not end the run.
class Writer {
public:
    // A socket needs send() for its flags; a device has only write(), and relies on O_NONBLOCK
    // having been set when it was opened.
    enum class Kind { device, socket };
    explicit Writer(Kind kind = Kind::device) : kind_(kind) {}

    // Empty, or why the far end failed for good. busy: skipped.
    std::string send(int fd, std::string_view bytes, bool& busy)
    {
        busy = false;
        // The old tail goes first. Starting a new sentence ahead of it would splice two sentences
        // together on the line.
        if (const std::string failure = flush(fd); !failure.empty()) return failure;
        if (!rest_.empty()) {
            busy = true;
            ++skipped_;
            return {};
        }
        // Copied, so the caller's bytes need not outlive the call even when part of them stays
        // behind.
        rest_.assign(bytes);
        return flush(fd);
    }

    // Writes until the rest is gone or the descriptor takes no more. If 25 of 40 bytes are
    // accepted, the loop tries the other 15 and, on EAGAIN, keeps them and returns empty, which is
    // not a failure. An interrupted call is repeated at once. On other errors the rest is kept
    // too, so a later call meets the error again if it lasts.
    std::string flush(int fd)
    {
        while (!rest_.empty()) {
            const ssize_t n = kind_ == Kind::socket
                                  ? ::send(fd, rest_.data(), rest_.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                  : ::write(fd, rest_.data(), rest_.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
                return errnoText(errno);
            }
            rest_.erase(0, size_t(n));
        }
        return {};
    }

    void discard() { rest_.clear(); }
    bool pending() const { return !rest_.empty(); }
    uint64_t skipped() const { return skipped_; }
    void countSkip() { ++skipped_; }

private:
    Kind kind_;
    std::string rest_;
    uint64_t skipped_ = 0;
};

// Reads and throws away input until nothing is left or a read fails. It needs a non-blocking
// descriptor, or the last read would wait. Unread input would also make every poll return at once.
void drain(int fd)
{
    char buffer[512];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Owns fd_ from construction to destruction, so an opener must not close the descriptor once it
// has built one of these.
class PortEndpoint : public Endpoint {
public:
    PortEndpoint(int fd, std::string path, linkout::Framing framing)
        : fd_(fd), path_(std::move(path)), framing_(framing)
    {
    }
    ~PortEndpoint() override { ::close(fd_); }

    std::string description() const override
    {
        return "serial output on " + path_ + ", " + linkout::framingText(framing_);
    }

    std::string send(std::string_view bytes) override
    {
        bool busy = false;
        // busy is not passed on: the Writer has already counted the skip, and a skipped sentence
        // is no failure.
        std::string failure = writer_.send(fd_, bytes, busy);
        if (!failure.empty()) failure = "cannot write " + path_ + ": " + failure;
        return failure;
    }

    std::string setBaud(int baud) override
    {
        // Only between sentences, so none goes partly at the old rate.
        if (writer_.pending()) return {};
        if (const std::string failure = setTerminal(fd_, framing_, baud); !failure.empty())
            return "cannot set " + path_ + " to " + std::to_string(baud) + " baud: " + failure;
        return {};
    }

    void watch(std::vector<pollfd>& fds) const override
    {
        // POLLOUT is asked for only while a tail waits. An idle descriptor is nearly always
        // writable, so asking without need would turn the wait into a busy loop.
        fds.push_back({fd_, short(POLLIN | (writer_.pending() ? POLLOUT : 0)), 0});
    }

    void serviced(const std::vector<pollfd>& fds) override
    {
        for (const pollfd& p : fds) {
            if (p.fd != fd_) continue;
            if (p.revents & POLLIN) drain(fd_);
            // The result can be dropped here because a failed tail stays in the Writer, and the
            // next send() flushes it first and reports the error.
            if (p.revents & POLLOUT) (void)writer_.flush(fd_);
        }
    }

    uint64_t skipped() const override { return writer_.skipped(); }
    std::string where() const override { return path_; }

protected:
    int fd_;
    std::string path_;
    linkout::Framing framing_;
    Writer writer_;
};

// A pseudo-terminal whose far end a receiver opens. While no receiver has
// it open nothing is written, so one that opens it later reads the live
// stream, not a pile of old sentences.
class PtyEndpoint : public PortEndpoint {
public:
    PtyEndpoint(int fd, std::string device, std::string link, linkout::Framing framing)
        : PortEndpoint(fd, std::move(device), framing), link_(std::move(link))
    {
    }

    ~PtyEndpoint() override
    {
        // A non-empty link_ means that this object answers for the link. makeLink() clears it on
        // each failure, so a path that could not be claimed is not deleted here.
        if (!link_.empty()) ::unlink(link_.c_str());
        removal_.release();
    }

    // Must be called once after construction, before the endpoint is used; the constructor only
    // stores the path. An empty link means none is wanted and succeeds.
    std::string makeLink()
    {
        if (link_.empty()) return {};
        struct stat existing {};
        // lstat looks at the link itself, so a stale link whose target is gone still counts as a
        // link and may be replaced. A regular file or directory at that path is refused.
        if (::lstat(link_.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
            const std::string failure = link_ + " exists and is no symbolic link; it stays";
            link_.clear();
            return failure;
        }
        // Armed before the link exists, so there is no moment at which it stands without cover.
        if (const std::string failure = removal_.arm(link_); !failure.empty()) {
            link_.clear();
            return failure;
        }
        // Made beside it and renamed over it, so a stale link is replaced at once.
        const std::string temporary = link_ + ".tmp-" + std::to_string(::getpid());
        ::unlink(temporary.c_str());
        // rename replaces the old link in one step, and works because the temporary name lies in
        // the same directory and so on the same file system.
        if (::symlink(path_.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link_.c_str()) != 0) {
            // The message is built first, since the unlink below may change errno.
            const std::string failure = "cannot make " + link_ + ": " + errnoText(errno);
            ::unlink(temporary.c_str());
            removal_.release();
            link_.clear();
            return failure;
        }
        return {};
    }

    std::string description() const override
    {
        return "serial output on " + path_ + (link_.empty() ? "" : " (" + link_ + ")") + ", " +
               linkout::framingText(framing_);
    }

    std::string send(std::string_view bytes) override
    {
        // A timeout of 0 only samples the state. POLLHUP is reported whether or not it was asked
        // for.
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0) {
            // Nobody has the device open.
            writer_.discard();
            // The tail was dropped without being counted; this counts the new sentence, which is
            // not written.
            writer_.countSkip();
            return {};
        }
        bool busy = false;
        std::string failure = writer_.send(fd_, bytes, busy);
        // A receiver that closed between the check and the write.
        if (failure == errnoText(EIO)) failure.clear();
        if (!failure.empty()) failure = "cannot write " + path_ + ": " + failure;
        return failure;
    }

    void watch(std::vector<pollfd>& fds) const override
    {
        // The master reports a hang-up without end while no receiver has the
        // device open; only what a receiver sends is worth waking for then.
        fds.push_back({fd_, short(POLLIN | (writer_.pending() ? POLLOUT : 0)), 0});
    }

    void serviced(const std::vector<pollfd>& fds) override
    {
        for (const pollfd& p : fds) {
            if (p.fd != fd_) continue;
            if (p.revents & POLLIN) drain(fd_);
            if (p.revents & POLLOUT) (void)writer_.flush(fd_);
        }
    }

private:
    std::string link_;
    filewriter::RemovedOnSignal removal_;
};

// Serves one stream to many clients, each with its own Writer, so a slow client skips sentences
// without holding back the others.
class TcpEndpoint : public Endpoint {
public:
    TcpEndpoint(int listener, std::string address) : listener_(listener), address_(std::move(address)) {}
    ~TcpEndpoint() override
    {
        for (Client& c : clients_) ::close(c.fd);
        ::close(listener_);
    }

    std::string description() const override { return "serial output on tcp " + address_; }
    std::string where() const override { return "tcp:" + address_; }

    // Always returns empty: a client that fails is closed, and the run goes on even with no
    // clients at all.
    std::string send(std::string_view bytes) override
    {
        for (Client& c : clients_) {
            if (c.fd < 0) continue;
            bool busy = false;
            if (!c.writer.send(c.fd, bytes, busy).empty()) close(c);
        }
        prune();
        return {};
    }

    void watch(std::vector<pollfd>& fds) const override
    {
        // The listener comes first, so when serviced() gets the list in this order, new clients
        // are accepted before old ones are closed and a reused descriptor number cannot match an
        // old entry.
        fds.push_back({listener_, POLLIN, 0});
        for (const Client& c : clients_)
            fds.push_back({c.fd, short(POLLIN | (c.writer.pending() ? POLLOUT : 0)), 0});
    }

    void serviced(const std::vector<pollfd>& fds) override
    {
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == listener_) {
                accept();
                continue;
            }
            for (Client& c : clients_) {
                if (c.fd != p.fd) continue;
                // A hang-up or error wins over readable data, which would be discarded anyway.
                if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    close(c);
                } else {
                    if (p.revents & POLLIN) readFrom(c);
                    // readFrom may just have closed this client, hence the second look at fd.
                    if (c.fd >= 0 && (p.revents & POLLOUT) && !c.writer.flush(c.fd).empty()) close(c);
                }
            }
        }
        prune();
    }

    // Counts per client: one sentence skipped by two slow clients adds 2. Clients that have left
    // still count through closedSkipped_, so the total does not fall.
    uint64_t skipped() const override
    {
        uint64_t n = closedSkipped_;
        for (const Client& c : clients_) n += c.writer.skipped();
        return n;
    }

private:
    struct Client {
        int fd;
        Writer writer{Writer::Kind::socket};
    };

    void accept()
    {
        // Takes every waiting connection in one go. The loop ends because openTcp made the
        // listener non-blocking, so accept4 fails once the queue is empty.
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            // A client that stops reading holds a few hundred sentences at
            // most, not minutes of them, when it reads again.
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &clientBufferBytes, sizeof clientBufferBytes);
            clients_.push_back({fd, Writer(Writer::Kind::socket)});
        }
    }

    void readFrom(Client& c)
    {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) continue;
            // A result of 0 means the client has shut its sending side, which is treated as
            // leaving. After an interruption the next poll simply reports the data again.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) close(c);
            return;
        }
    }

    // Only marks the client with -1 and leaves it in clients_, because callers are iterating over
    // that vector; prune() erases it afterwards. The check for a negative fd keeps the skipped
    // count from being added twice.
    void close(Client& c)
    {
        if (c.fd < 0) return;
        ::close(c.fd);
        c.fd = -1;
        closedSkipped_ += c.writer.skipped();
    }

    void prune()
    {
        std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
    }

    int listener_;
    std::string address_;
    std::vector<Client> clients_;
    uint64_t closedSkipped_ = 0;
};

} // namespace

std::unique_ptr<Endpoint> openPort(const std::string& path, linkout::Framing framing, int baud, std::string& why)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK lets open
    // return without waiting for carrier and makes later writes return EAGAIN instead of blocking.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + path + ": " + errnoText(errno);
        return nullptr;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        why = "cannot open " + path + ": not a serial device";
        return nullptr;
    }
    if (const std::string failure = setTerminal(fd, framing, baud); !failure.empty()) {
        ::close(fd);
        why = "cannot set " + path + " to " + linkout::framingText(framing) + " at " + std::to_string(baud) +
              " baud: " + failure;
        return nullptr;
    }
    return std::make_unique<PortEndpoint>(fd, path, framing);
}

std::unique_ptr<Endpoint> openPty(const std::string& link, linkout::Framing framing, int baud, std::string& why)
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The receiver's side cannot be opened until grantpt and unlockpt have both succeeded. The
    // reason is taken from errno before close can change it.
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        why = "cannot make a pseudo-terminal: " + errnoText(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    char device[128];
    if (::ptsname_r(fd, device, sizeof device) != 0) {
        why = "cannot make a pseudo-terminal: " + errnoText(errno);
        ::close(fd);
        return nullptr;
    }
    if (const std::string failure = setTerminal(fd, framing, baud); !failure.empty()) {
        ::close(fd);
        why = "cannot set the pseudo-terminal to " + linkout::framingText(framing) + ": " + failure;
        return nullptr;
    }
    auto pty = std::make_unique<PtyEndpoint>(fd, device, link, framing);
    // From here the endpoint owns fd, so returning null destroys it and closes the descriptor.
    if (const std::string failure = pty->makeLink(); !failure.empty()) {
        why = failure;
        return nullptr;
    }
    return pty;
}

std::unique_ptr<Endpoint> openTcp(const std::string& host, int port, std::string& why)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
        why = "cannot listen on " + host + ":" + service + ": " + ::gai_strerror(error);
        return nullptr;
    }
    std::string failure = "no address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            failure = errnoText(errno);
            continue;
        }
        // Lets a new run bind the port while connections of the previous one are still in
        // TIME_WAIT.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 8) != 0) {
            failure = errnoText(errno);
            ::close(fd);
            continue;
        }
        // Asks the socket for its real address, since with port 0 the system has only now picked
        // the number that description() and where() must show.
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        char name[NI_MAXHOST] = "?";
        char portText[NI_MAXSERV] = "?";
        ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, name, sizeof name, portText, sizeof portText,
                      NI_NUMERICHOST | NI_NUMERICSERV);
        ::freeaddrinfo(found);
        // IPv6 addresses get brackets, as in [::1]:5000, so the last colon clearly starts the
        // port; parseHostPort accepts the same form.
        const bool v6 = bound.ss_family == AF_INET6;
        return std::make_unique<TcpEndpoint>(fd, (v6 ? "[" + std::string(name) + "]" : std::string(name)) + ":" +
                                                     portText);
    }
    ::freeaddrinfo(found);
    why = "cannot listen on " + host + ":" + service + ": " + failure;
    return nullptr;
}

// Both "pty" and "pty:" give an empty link, while "pty:/tmp/gps" gives "/tmp/gps". On false, link
// is left alone.
bool isPtyName(std::string_view name, std::string& link)
{
    if (name == "pty") {
        link.clear();
        return true;
    }
    if (name.rfind("pty:", 0) != 0) return false;
    link = std::string(name.substr(4));
    return true;
}

bool isTcpName(std::string_view name, std::string& address)
{
    if (name.rfind("tcp:", 0) != 0) return false;
    address = std::string(name.substr(4));
    return true;
}

bool parseHostPort(std::string_view text, std::string& host, int& port, std::string& why)
{
    host = "127.0.0.1";
    std::string_view portText = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view h = text.substr(0, colon);
        if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
        if (h.empty()) {
            why = "--serial-tcp takes [HOST:]PORT: " + std::string(text);
            return false;
        }
        host = std::string(h);
        portText = text.substr(colon + 1);
    }
    long value = -1;
    // The range is checked on the long, before the cast to int.
    if (scripttext::readLong(portText, value) != scripttext::NumberRead::ok || value < 0 || value > 65535) {
        why = "--serial-tcp port must be 0..65535 (0: any free one): " + std::string(text);
        return false;
    }
    port = int(value);
    return true;
}

} // namespace linkend
