#include "SessionRecorder.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommandLine.h"
#include "FeatureHost.h"
#include "FeedWarning.h"
#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"
#include "frontpanel/session_recorder.h"
#include "tq20_config.h"

namespace {

const QString recordFolderKey = QStringLiteral("record/lastFolder");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Local time with its offset from UTC, so that the header says when the
// session happened wherever the file is read.
QByteArray timeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toLatin1();
}

} // namespace

// The script on disk, written through: each line goes to the system the
// moment it is appended, so what a crash of the program leaves is every
// line but the one still being counted. A line that fails half-way is cut
// off again, so the file never ends in a fragment.
class SessionRecorder::ScriptFile : public frontpanel::ScriptSink {
public:
    // A file only tried (recordFailure) has no recording to tell.
    explicit ScriptFile(SessionRecorder* owner = nullptr) : recorder(owner) {}
    ~ScriptFile() override { close(); }

    // The recorder's lines; the first that cannot be written ends the
    // recording.
    bool line(const std::string& text) override
    {
        if (failed) return false;
        if (const QString why = append(QByteArray::fromStdString(text)); !why.isEmpty()) {
            failed = true;
            if (recorder != nullptr) recorder->fail(why);
            return false;
        }
        if (recorder != nullptr) ++recorder->lines;
        return true;
    }
    bool hasFailed() const { return failed; }

    // How open() takes the file: emptied (created when missing) to record
    // into, or only tried, leaving a file that is there as it was and none
    // where there was none.
    enum class Use { record, tryOnly };

    // Creates the file or empties it. Only a regular file is taken: a
    // folder cannot hold a script, and a pipe or a device would hold the
    // window until something read from it. Returns the reason it failed.
    QString open(const QString& path, Use use = Use::record)
    {
        if (path.isEmpty()) return QStringLiteral("no file was named");
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        const bool existed = ::stat(name.constData(), &info) == 0;
        if (existed) {
            if (S_ISDIR(info.st_mode)) return QStringLiteral("it is a folder");
            if (!S_ISREG(info.st_mode)) return QStringLiteral("it is not a regular file");
        }
        // Non-blocking and without a controlling terminal, in case the name
        // turned into something else since the look above.
        const int how = use == Use::record ? O_CREAT | O_TRUNC : existed ? 0 : O_CREAT | O_EXCL;
        fd = ::open(name.constData(), O_WRONLY | how | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                    S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
        if (fd < 0) return systemError(errno);
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close();
            return QStringLiteral("it is not a regular file");
        }
        if (use == Use::tryOnly) {
            close();
            if (!existed) ::unlink(name.constData());
        }
        return {};
    }

    // Appends line and its newline; returns the reason it failed.
    QString append(const QByteArray& line)
    {
        const QByteArray text = line + '\n';
        const char* next = text.constData();
        size_t left = size_t(text.size());
        while (left > 0) {
            const ssize_t done = ::write(fd, next, left);
            if (done < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                const bool cut = ::ftruncate(fd, length) == 0;
                return systemError(error) +
                       (cut ? QString() : QStringLiteral(" (the end of the file holds part of a line)"));
            }
            next += done;
            left -= size_t(done);
        }
        length += off_t(text.size());
        return {};
    }

    // Some file systems report a failed write only when the file closes.
    QString close()
    {
        if (fd < 0) return {};
        const int result = ::close(fd);
        fd = -1;
        return result == 0 ? QString() : systemError(errno);
    }

private:
    SessionRecorder* recorder;
    int fd = -1;
    off_t length = 0; // bytes of whole lines written
    bool failed = false;
};

SessionRecorder::SessionRecorder(FeatureHost& host)
    : instrument(host.instrumentPanel()), loop(host.frameLoop()), statusBar(host.statusArea()),
      window(host.dialogParent())
{
    RecordSession1 = host.addAction(FeatureHost::Menu::file, QStringLiteral("Record &Session..."));
    RecordSession1->setObjectName(QStringLiteral("RecordSession1"));
    RecordSession1->setToolTip(QStringLiteral(
        "Write every input from now on as a tq20-run script, which replays the same frames and sentences"));
    StopRecording1 = host.addAction(FeatureHost::Menu::file, QStringLiteral("Stop Re&cording"));
    StopRecording1->setObjectName(QStringLiteral("StopRecording1"));
    StopRecording1->setEnabled(false);
    host.addSeparator(FeatureHost::Menu::file);
    connect(RecordSession1, &QAction::triggered, this, &SessionRecorder::openDialog);
    connect(StopRecording1, &QAction::triggered, this, &SessionRecorder::stop);

    RecordStatus = new QLabel(QStringLiteral("Recording"), &statusBar);
    RecordStatus->setObjectName(QStringLiteral("RecordStatus"));
    statusBar.addPermanentWidget(RecordStatus);
    RecordStatus->hide();

    connect(&instrument, &InstrumentPanel::poweredOn, this, &SessionRecorder::poweredOn);
}

SessionRecorder::~SessionRecorder()
{
    finish();
}

void SessionRecorder::applyOptions(const SimOptions& options)
{
    if (options.recordPath.isEmpty()) return;
    start(options.recordPath);
}

bool SessionRecorder::isRecording() const
{
    return file != nullptr && !file->hasFailed();
}

std::optional<QString> SessionRecorder::start(const QString& path)
{
    // Emptying the file being recorded would leave the running recording
    // writing past the end of the new one.
    if (isRecording() && QFileInfo(path) == QFileInfo(recordPath)) stop();
    auto next = std::make_unique<ScriptFile>(this);
    if (const QString why = next->open(path); !why.isEmpty()) {
        const QString message = openFailure(path, why);
        showFeedWarning(window, statusBar, message);
        return message;
    }
    if (isRecording()) stop();
    recorder.reset();
    file = std::move(next);
    recordPath = path;
    lines = 0;
    failure.clear();

    // The program's own line heads the script; the rest is the front
    // panel's recorder.
    file->line("# recorded by tq20-sim " TQ20_VERSION " on " + timeStamp().toStdString());
    const frontpanel::SessionRecorder::Start begun{loop.isRunning() && !instrument.stopRequested(),
                                                   loop.passCount() > 0};
    recorder = std::make_unique<frontpanel::SessionRecorder>(instrument.panel(), *file, begun);
    if (!isRecording()) return failure; // the header could not be written; fail() has said so

    RecordSession1->setEnabled(false);
    StopRecording1->setEnabled(true);
    RecordStatus->setToolTip(
        QStringLiteral("Recording the session to %1; File > Stop Recording ends it").arg(path));
    RecordStatus->show();
    statusBar.showMessage(QStringLiteral("Recording the session to %1").arg(QFileInfo(path).fileName()));
    return std::nullopt;
}

QString SessionRecorder::openFailure(const QString& path, const QString& why)
{
    return path.isEmpty() ? QStringLiteral("Choose a file to record the session to.")
                          : QStringLiteral("Cannot record to %1: %2.").arg(path, why);
}

QString SessionRecorder::recordFailure(const QString& path)
{
    ScriptFile tried;
    const QString why = tried.open(path, ScriptFile::Use::tryOnly);
    return why.isEmpty() ? why : openFailure(path, why);
}

void SessionRecorder::stop()
{
    if (!isRecording()) return;
    const QString name = QFileInfo(recordPath).fileName();
    if (!finish()) return; // fail() has said why
    showStopped();
    statusBar.showMessage(QStringLiteral("Recorded %1 lines to %2").arg(lines).arg(name));
}

// The counted run and the inputs as they stand end the script, so that it
// also shows where the sliders were left; a comment marks it complete.
bool SessionRecorder::finish()
{
    if (!isRecording()) return true;
    recorder->finish();
    recorder.reset();
    file->line("# recording ended " + timeStamp().toStdString());
    if (!isRecording()) return false;
    const QString why = file->close();
    file.reset();
    if (why.isEmpty()) return true;
    fail(why);
    return false;
}

// The script marks a power-on that restored the window's kept settings
// (Instrument > Keep Settings); the status bar says so at once.
void SessionRecorder::poweredOn(bool settingsRestored)
{
    if (!isRecording() || !settingsRestored) return;
    statusBar.showMessage(QStringLiteral("The instrument restored its kept settings: the recording's replay "
                                         "starts from the defaults instead"));
}

// The recording ends at the first line that cannot be written; the file
// keeps every line before it. The recorder and the file stay until the next
// recording or the end, since this comes from within one of their calls.
void SessionRecorder::fail(const QString& why)
{
    failure = QStringLiteral("Recording stopped: cannot write %1: %2. The file holds the session up to "
                             "this moment.")
                  .arg(recordPath, why);
    showStopped();
    showFeedWarning(window, statusBar, failure);
}

void SessionRecorder::showStopped()
{
    RecordSession1->setEnabled(true);
    StopRecording1->setEnabled(false);
    RecordStatus->hide();
}

// The choice of file does not wait either: the instrument keeps running
// while it is made.
void SessionRecorder::openDialog()
{
    const QString folder = RememberedChoice(recordFolderKey).text(QDir::homePath());
    auto* chooser = new QFileDialog(&window, QStringLiteral("Record Session"), folder,
                                    QStringLiteral("tq20-run scripts (*.tq20);;All files (*)"));
    chooser->setObjectName(QStringLiteral("RecordDialog"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setAcceptMode(QFileDialog::AcceptSave);
    chooser->setDefaultSuffix(QStringLiteral("tq20"));
    chooser->selectFile(
        QStringLiteral("session-%1.tq20").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!start(path)) RememberedChoice(recordFolderKey).remember(QFileInfo(path).absolutePath());
    });
    chooser->open();
}

void SessionRecorder::addOptions(OptionTable& table)
{
    OptionRow record = OptionTable::path(QStringLiteral("record"),
                                         QStringLiteral("Record the session as a tq20-run script to PATH."),
                                         [](SimOptions& options, const QString& path) { options.recordPath = path; });
    // Tried without emptying the file: another option may yet be refused,
    // and a refused command line must leave the old recording as it was.
    record.check = [](const SimOptions& options) { return recordFailure(options.recordPath); };
    table.add(record);
}
