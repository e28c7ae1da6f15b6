// tq20-link: reads what a receiver gets (a serial device, a pseudo-terminal, a
// file, a FIFO, standard input or a TCP connection), decodes it with the
// link decoder, and prints the records and a summary with the checks. Qt
// carries the bytes (Qt Serial Port for devices, QTcpSocket for TCP); what
// the bytes mean is the decoder's.
#include <QCoreApplication>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/analysis.h"
#include "link/decoder.h"
#include "link/report.h"
#include "link/line_input.h"
#include "linkcheck/options.h"
#include "tq20_config.h"

namespace {

using linkcheck::Options;
using receiver::Record;

// The help text lists these numbers, so they have to change together. An input failure outranks a
// failed check: a run that hangs up and also misses --expect-rate ends with 1, not 3.
constexpr int statusHeld = 0;
constexpr int statusInput = 1;
constexpr int statusUsage = 2;
constexpr int statusCheck = 3;

// How long a FIFO may take to find its writer before the wait is announced,
// how often the status line is redrawn and a vanished device looked for.
constexpr int fifoNoticeMs = 300;
constexpr int statusLineMs = 250;
constexpr int reconnectMs = 500;
// Chunks a reader thread may have handed over and not yet seen decoded: a
// fast writer waits for the decoder instead of filling memory.
constexpr std::ptrdiff_t chunksInFlight = 16;
// With 16 chunks in flight, at most 16 x 65536 = 1,048,576 bytes wait in the event queue, besides
// the chunk the reader thread still holds.
constexpr size_t chunkBytes = 65536;

// End 1 is written by onSignal, end 0 is watched by the event loop. It is global because a signal
// handler gets no pointer through which it could reach the Checker.
int signalPipe[2] = {-1, -1};

// This runs in signal context, where write() is allowed but Qt calls, stdio and allocation are
// not. The byte only wakes the event loop, which then does the real stop; its value does not
// matter.
void onSignal(int)
{
    const char c = 1;
    (void)!::write(signalPipe[1], &c, 1);
}

// Set before main runs and not written again, so the reader thread may call nowMs() as well. The
// steady clock keeps record times from jumping when the system time is changed.
const auto origin = std::chrono::steady_clock::now();

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count();
}

std::string errnoText(int error) { return std::strerror(error); }

// One run of the program. start() picks the input, the input's callbacks pass bytes to feed(), the
// decoder calls back onRecord(), and deliver() counts and prints. stop(), fail() and endOfInput()
// all lead to finish(), which ends the process. Members are read and written on the event loop's
// thread; the reader thread uses the object only as the target of the lambdas it posts.
class Checker : public QObject {
public:
    // The options are copied, so the caller's may change afterwards. The baud given to this first
    // decoder is 0 when the rate is still to be found; startTrial() then replaces the decoder with
    // one for the rate it tries.
    explicit Checker(const Options& options)
        : o_(options), analysis_(options.expect), lines_([this](std::string_view line) { decodeNow(line); })
    {
        makeDecoder(linkcheck::defaultBaud(o_));
        statusShown_ = isatty(STDERR_FILENO) != 0;
        stdoutIsTerminal_ = isatty(STDOUT_FILENO) != 0;
    }

    void start()
    {
        if (::pipe(signalPipe) == 0) {
            auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { stop({}); });
            // The handlers go in only once the pipe and its notifier exist. If pipe() fails,
            // SIGINT and SIGTERM keep their default action, so Ctrl+C still ends the program,
            // though without a summary.
            std::signal(SIGINT, onSignal);
            std::signal(SIGTERM, onSignal);
        }
        // The fraction survives to the millisecond: 2.5 s becomes a timer of 2500 ms.
        if (o_.durationS)
            QTimer::singleShot(std::chrono::milliseconds(int64_t(*o_.durationS * 1000)), this, [this] { stop({}); });
        if (statusShown_) {
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { drawStatus(); });
            timer->start(statusLineMs);
        }

        std::string host;
        uint16_t port = 0;
        if (linkcheck::tcpAddress(o_.input, host, port)) {
            openTcp(QString::fromStdString(host), port);
        } else if (o_.input == "-") {
            // Redirected input such as "- < saved.log" is a regular file and is read like a named
            // one, without times. A pipe or a terminal can block, so it goes to the reader thread,
            // which also stamps the chunks.
            struct stat st {};
            const bool file = ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
            if (file)
                QTimer::singleShot(0, this, [this] { readFile(STDIN_FILENO, "standard input"); });
            else
                startReader(STDIN_FILENO, {}, "standard input");
        } else {
            openPath();
        }
    }

private:
    // Replacing the decoder destroys the old one, and with it any half-read sentence. So this must
    // not be called from onRecord() or anything below it, since those run inside a call of the
    // decoder being destroyed.
    void makeDecoder(int32_t baud)
    {
        decoder_ = std::make_unique<receiver::Decoder>([this](const Record& r) { onRecord(r); });
        decoder_->setProtocol(o_.protocol);
        decoder_->setBaud(baud);
    }

    // ---- the inputs ----

    void openPath()
    {
        const std::string& path = o_.input;
        struct stat st {};
        // The kind of file decides how it is read. Following links with stat() matters here,
        // because a serial device is often named through a symbolic link.
        if (::stat(path.c_str(), &st) != 0) {
            const int error = errno;
            // Only a missing path is waited for, and it is looked up again every 500 ms. Other
            // errors, such as a directory that may not be searched, end the run even with
            // --reconnect.
            if (o_.reconnect && error == ENOENT) {
                note("waiting for " + path + " to appear");
                QTimer::singleShot(reconnectMs, this, [this] { openPath(); });
                return;
            }
            fail("cannot open " + path + ": " + errnoText(error));
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            fail("cannot read " + path + ": " + errnoText(EISDIR));
        } else if (S_ISREG(st.st_mode)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                fail("cannot open " + path + ": " + errnoText(errno));
                return;
            }
            // Posted rather than called, as for standard input: readFile() goes on to finish(),
            // which ends the process, so openPath() returns first.
            QTimer::singleShot(0, this, [this, fd, path] {
                readFile(fd, path);
                ::close(fd);
            });
        } else if (S_ISFIFO(st.st_mode)) {
            // No descriptor yet: opening a FIFO for reading blocks until a writer opens it, so the
            // path is passed on and the thread does the opening. Opening here would stop timers
            // and signals for as long as that takes.
            startReader(-1, path, path);
            QTimer::singleShot(fifoNoticeMs, this, [this, path] {
                if (!readerOpened_ && !ended_) note("waiting for a writer on " + path + " (Ctrl+C ends)");
            });
        } else if (isTerminal(path)) {
            openSerial();
        } else {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                fail("cannot open " + path + ": " + errnoText(errno));
                return;
            }
            startReader(fd, {}, path);
        }
    }

    // Tells a serial device or pseudo-terminal from other devices. The probe opens with O_NONBLOCK
    // so that it does not wait for a modem's carrier, and with O_NOCTTY so that the device does
    // not become the program's controlling terminal.
    static bool isTerminal(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return true; // let the serial port say why it cannot be opened
        const bool tty = isatty(fd) != 0;
        ::close(fd);
        return tty;
    }

    void openSerial()
    {
        // The port object and its connections are made once and reused after a hang-up. Connecting
        // again on each attempt would deliver the same bytes several times.
        if (!serial_) {
            serial_ = new QSerialPort(this);
            connect(serial_, &QSerialPort::readyRead, this, [this] { feed(serial_->readAll().toStdString(), nowMs()); });
            connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
                // A hang-up reads as an error of the last system call, which
                // names no cause a user could act on.
                if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)
                    hangUp("the device was unplugged or its other end closed");
            });
        }
        serial_->setPortName(QString::fromStdString(o_.input));
        const int32_t baud = linkcheck::defaultBaud(o_);
        serial_->setBaudRate(baud > 0 ? baud : linkcheck::autoBauds[0]);
        serial_->setDataBits(o_.framing.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
        serial_->setParity(o_.framing.parity == 'E'   ? QSerialPort::EvenParity
                           : o_.framing.parity == 'O' ? QSerialPort::OddParity
                                                      : QSerialPort::NoParity);
        serial_->setStopBits(o_.framing.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
        serial_->setFlowControl(QSerialPort::NoFlowControl);
        if (!serial_->open(QIODevice::ReadOnly)) {
            const std::string reason = serial_->errorString().toStdString();
            // Only a port that was open before is retried, every 500 ms. If the first open fails,
            // the run ends with the port's reason, with or without --reconnect.
            if (o_.reconnect && reconnecting_) {
                QTimer::singleShot(reconnectMs, this, [this] { openSerial(); });
                return;
            }
            fail("cannot open " + o_.input + ": " + reason);
            return;
        }
        opened_ = true;
        if (reconnecting_) note(o_.input + " is back");
        reconnecting_ = false;
        if (baud == 0 && !baudFound_) startTrial(0);
    }

    void hangUp(const std::string& reason)
    {
        // One lost device can report several errors. The flag lets the first one act, so there is
        // one note and one retry timer.
        if (ended_ || reconnecting_) return;
        // The decoder is told of the break before new bytes can come, so that the start of a
        // sentence from before the hang-up is not joined to bytes from after it.
        decoder_->stop();
        if (serial_) serial_->close();
        if (!o_.reconnect) {
            fail(o_.input + " hung up: " + reason);
            return;
        }
        note(o_.input + " hung up (" + reason + "); waiting for it to come back");
        reconnecting_ = true;
        QTimer::singleShot(reconnectMs, this, [this] { openSerial(); });
    }

    void openTcp(const QString& host, uint16_t port)
    {
        tcp_ = new QTcpSocket(this);
        connect(tcp_, &QTcpSocket::connected, this, [this] {
            if (tcpEverConnected_) note(o_.input + " connected again");
            tcpEverConnected_ = true;
            opened_ = true;
        });
        connect(tcp_, &QTcpSocket::readyRead, this, [this] { feed(tcp_->readAll().toStdString(), nowMs()); });
        // The other end closing is a normal end of input without --reconnect: the summary follows,
        // and the exit status is 0 if the checks hold.
        connect(tcp_, &QTcpSocket::disconnected, this, [this, host, port] {
            if (ended_) return;
            if (o_.reconnect) {
                decoder_->stop();
                note(o_.input + " closed; waiting for it to come back");
                QTimer::singleShot(reconnectMs, this, [this, host, port] { tcp_->connectToHost(host, port); });
            } else {
                endOfInput();
            }
        });
        connect(tcp_, &QTcpSocket::errorOccurred, this, [this, host, port](QAbstractSocket::SocketError e) {
            // When the peer closes, Qt reports this error and also emits disconnected, whose
            // handler above deals with it. Acting here too would turn a normal end into a failure.
            if (ended_ || e == QAbstractSocket::RemoteHostClosedError) return;
            if (tcp_->state() == QAbstractSocket::ConnectedState) return;
            if (o_.reconnect) {
                if (!waitingNoted_) note("cannot connect to " + o_.input + " (" + tcp_->errorString().toStdString() +
                                         "); trying again");
                waitingNoted_ = true;
                QTimer::singleShot(reconnectMs, this, [this, host, port] { tcp_->connectToHost(host, port); });
                return;
            }
            // The wording depends on whether a connection was ever made. Either way the exit
            // status is 1, but finish() prints a summary only if the input had been opened.
            fail((tcpEverConnected_ ? "cannot read " : "cannot connect to ") + o_.input + ": " +
                 tcp_->errorString().toStdString());
        });
        tcp_->connectToHost(host, port);
    }

    // A regular file: read whole, without arrival times.
    void readFile(int fd, const std::string& name)
    {
        opened_ = true;
        std::vector<char> buffer(chunkBytes);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                // Without a time, because how fast a disk delivers says nothing about when the
                // sentences were sent.
                feed(std::string_view(buffer.data(), size_t(n)), std::nullopt);
                if (ended_) return;
            } else if (n == 0) {
                endOfInput();
                return;
            } else if (errno != EINTR) {
                // A read interrupted by a signal (EINTR) is simply tried again; any other error
                // ends the run.
                fail("cannot read " + name + ": " + errnoText(errno));
                return;
            }
        }
    }

    // Standard input, a FIFO (opened here, since opening waits for its
    // writer) or another device: read on a thread that blocks, the chunks
    // handed to the event loop with the time they arrived.
    void startReader(int fd, const std::string& openPath, const std::string& name)
    {
        // Shared by the thread and the posted lambdas. The thread is detached, so the count must
        // live until the last of them lets go of it.
        auto inFlight = std::make_shared<std::counting_semaphore<chunksInFlight>>(chunksInFlight);
        std::thread([this, fd, openPath, name, inFlight]() mutable {
            // The way from the reader thread to the event loop: the lambda is queued and runs
            // there later, in the order posted. So the end of input is handled after the chunks
            // read before it.
            const auto post = [this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); };
            // A path is given for a FIFO only; otherwise fd is open already and this step is
            // skipped.
            if (!openPath.empty()) {
                fd = ::open(openPath.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    const int error = errno;
                    post([this, name, error] { fail("cannot open " + name + ": " + errnoText(error)); });
                    return;
                }
            }
            // Both flags are set on the event loop's thread, so they need no lock. readerOpened_
            // silences the notice about a missing writer, and opened_ lets finish() print a
            // summary.
            post([this] {
                readerOpened_ = true;
                opened_ = true;
            });
            std::vector<char> buffer(chunkBytes);
            for (;;) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n > 0) {
                    // Blocks once 16 chunks wait to be decoded. The release comes after feed(), so
                    // a slot is free again only when its bytes have been decoded, and a fast
                    // writer is held back through the full pipe.
                    inFlight->acquire();
                    std::string chunk(buffer.data(), size_t(n));
                    const double t = nowMs();
                    post([this, chunk = std::move(chunk), t, inFlight] {
                        feed(chunk, t);
                        inFlight->release();
                    });
                } else if (n == 0) {
                    post([this] { endOfInput(); });
                    return;
                } else if (errno != EINTR) {
                    const int error = errno;
                    post([this, name, error] { fail("cannot read " + name + ": " + errnoText(error)); });
                    return;
                }
            }
        }).detach();
    }

    // ---- --baud auto ----

    void startTrial(size_t index)
    {
        // Counts and held records start from nothing for each rate, so an error at one rate does
        // not count against the next.
        trial_ = index;
        trialRecords_.clear();
        trialSentences_ = 0;
        trialErrors_ = 0;
        const int32_t baud = linkcheck::autoBauds[index];
        serial_->setBaudRate(baud);
        // A fresh decoder, so that bytes read at the previous rate cannot run into those read at
        // this one.
        makeDecoder(baud);
        // Marks the timer as belonging to this trial. If the device hangs up and comes back within
        // the trial, startTrial(0) runs again with a higher number, and the older timer finds that
        // its own no longer matches and does nothing.
        const uint64_t generation = ++trialGeneration_;
        QTimer::singleShot(std::chrono::milliseconds(int64_t(linkcheck::autoTrialSeconds * 1000)), this,
                           [this, generation] {
                               if (baudFound_ || ended_ || generation != trialGeneration_) return;
                               // After the last rate the first is tried again, without limit: with
                               // five rates, index 4 is followed by (4 + 1) % 5 = 0.
                               startTrial((trial_ + 1) % std::size(linkcheck::autoBauds));
                           });
    }

    // Holds records back while the rate is in doubt, so that the noise of a wrong rate reaches
    // neither the output nor the error count. Records of a trial that fails are dropped when the
    // next one starts.
    void trialRecord(const Record& r)
    {
        trialRecords_.push_back(r);
        if (r.kind == receiver::Kind::sentence) ++trialSentences_;
        if (r.kind == receiver::Kind::error) ++trialErrors_;
        // Two sentences and no error: at a wrong rate the bytes come apart.
        if (trialSentences_ >= 2 && trialErrors_ == 0) {
            // Set before the held records go out; from now on onRecord() passes records straight
            // to deliver().
            baudFound_ = true;
            note("sentences decode at " + std::to_string(linkcheck::autoBauds[trial_]) + " baud");
            std::vector<Record> found;
            found.swap(trialRecords_);
            for (const Record& f : found) deliver(f);
        }
    }

    // ---- records and output ----

    void feed(std::string_view bytes, std::optional<double> t)
    {
        if (ended_) return;
        // With --lines the bytes take a detour: LineInput calls decodeNow() with a line, which
        // goes to the decoder with the time LineInput keeps for it. Otherwise chunks go in as they
        // come, wherever they are cut.
        if (o_.lines) {
            lines_.feed(bytes, t);
        } else {
            decoder_->feed(bytes, t);
        }
    }

    void decodeNow(std::string_view line) { decoder_->feed(line, lines_.time()); }

    void onRecord(const Record& r)
    {
        if (ended_ || counted_) return;
        // Trials exist for serial devices only. On a file or a TCP connection the baud can be 0
        // too, but there serial_ is null and records are delivered at once.
        const bool trying = serial_ && linkcheck::defaultBaud(o_) == 0 && !baudFound_;
        if (trying) {
            trialRecord(r);
            return;
        }
        deliver(r);
    }

    void deliver(const Record& r)
    {
        // Checked again here because trialRecord() delivers several records in a row. With --count
        // 1 and two held sentences, the first sets counted_ and the second must not be counted.
        if (counted_) return;
        analysis_.add(r);
        if (o_.log) print(receiver::logLine(r));
        if (o_.json) print(receiver::recordJson(r));
        if (r.kind == receiver::Kind::sentence && o_.count && analysis_.summary().sentences >= *o_.count) {
            counted_ = true;
            // Posted, because this runs inside a call of the decoder, and stop() should not act
            // until that call has returned. Until then counted_ keeps further records out.
            QTimer::singleShot(0, this, [this] { stop({}); });
        }
    }

    void print(const std::string& line)
    {
        clearStatus();
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        // To a file or pipe the output stays buffered, which is faster for long inputs; finish()
        // flushes what is left.
        if (stdoutIsTerminal_) std::fflush(stdout);
    }

    void note(const std::string& message)
    {
        clearStatus();
        // Standard output is flushed first so that, when both go to one terminal, the records
        // printed earlier also appear earlier.
        std::fflush(stdout);
        std::fprintf(stderr, "tq20-link: %s\n", message.c_str());
    }

    void drawStatus()
    {
        if (ended_) return;
        std::fflush(stdout);
        const std::string line = receiver::statusLine(analysis_.summary());
        // Returns to the start of the line and erases it before writing, so a shorter status
        // leaves no remains of a longer one. There is no newline, which is why other output has to
        // call clearStatus() first.
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        statusDrawn_ = true;
    }

    void clearStatus()
    {
        if (!statusDrawn_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        statusDrawn_ = false;
    }

    // ---- the end ----

    void endOfInput()
    {
        if (ended_) return;
        // The order matters: a last line without its end may still pass through decodeNow() to the
        // decoder, so the decoder is finished after it.
        if (o_.lines) lines_.finish();
        decoder_->finish();
        finish(statusHeld, {});
    }

    void stop(const std::string& failure)
    {
        if (ended_) return;
        // After --count is reached the decoder is left alone, since whatever it still held would
        // come after the last sentence wanted. Otherwise this runs before finish() takes the
        // summary, so a record it yields is still counted.
        if (!counted_) decoder_->stop();
        finish(failure.empty() ? statusHeld : statusInput, failure);
    }

    void fail(const std::string& reason) { stop(reason); }

    // Does not return. A failure is printed first, then the summary, then the checks that failed.
    // A failure without any opened input skips the summary, while a --duration that runs out still
    // prints one.
    void finish(int inputStatus, const std::string& failure)
    {
        ended_ = true;
        clearStatus();
        const receiver::Summary summary = analysis_.summary();
        const auto checks = analysis_.checks();
        int status = inputStatus;
        if (!failure.empty()) std::fprintf(stderr, "tq20-link: %s\n", failure.c_str());
        // An input that never opened has nothing to sum up.
        if (!failure.empty() && !opened_) {
            std::fflush(stderr);
            std::_Exit(status);
        }
        const std::string text =
            o_.json ? receiver::summaryJson(summary, checks) + "\n" : receiver::summaryTable(summary, checks);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // _Exit() flushes no stdio buffers, so without this the summary and any buffered records
        // would be lost.
        std::fflush(stdout);
        for (const receiver::Check& c : checks) {
            if (c.held) continue;
            std::fprintf(stderr, "tq20-link: check %s failed: %s\n", c.check.c_str(), c.message.c_str());
            // Only a run that is otherwise good turns into status 3; an input failure keeps its 1.
            if (status == statusHeld) status = statusCheck;
        }
        std::fflush(stderr);
        // A reader thread may be blocked in read(): end without waiting.
        std::_Exit(status);
    }

    const Options o_;
    receiver::Analysis analysis_;
    std::unique_ptr<receiver::Decoder> decoder_;
    receiver::LineInput lines_;
    QSerialPort* serial_ = nullptr;
    QTcpSocket* tcp_ = nullptr;
    bool statusShown_ = false;
    bool statusDrawn_ = false;
    bool stdoutIsTerminal_ = false;
    bool ended_ = false;
    bool counted_ = false;
    bool readerOpened_ = false;
    bool opened_ = false; // some input was opened: the summary is worth printing
    bool reconnecting_ = false;
    bool tcpEverConnected_ = false;
    bool waitingNoted_ = false;
    bool baudFound_ = false;
    size_t trial_ = 0;
    // Raised by each startTrial(), so a timer can tell whether its trial is still the current one.
    uint64_t trialGeneration_ = 0;
    std::vector<Record> trialRecords_;
    uint64_t trialSentences_ = 0;
    uint64_t trialErrors_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    // Options are judged before any Qt object exists, so a bad option, --help and --version work
    // without an event loop.
    if (const std::string problem = linkcheck::parseOptions(args, options); !problem.empty()) {
        std::fprintf(stderr, "tq20-link: %s\n%stq20-link --help lists the options\n", problem.c_str(),
                     linkcheck::usageLine);
        return statusUsage;
    }
    if (options.help) {
        std::fputs(linkcheck::helpText().c_str(), stdout);
        return statusHeld;
    }
    if (options.version) {
        std::printf("tq20-link %s\n", TQ20_VERSION);
        return statusHeld;
    }
    QCoreApplication app(argc, argv);
    Checker checker(options);
    // Posted so that start() runs once exec() is turning. A run normally ends through _Exit() in
    // finish(), not by exec() returning.
    QTimer::singleShot(0, &checker, [&checker] { checker.start(); });
    return app.exec();
}
