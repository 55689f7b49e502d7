/*
 * Writes files whole by way of a temporary file in the destination's folder. writeDestination
 * settles the name and the permissions to keep, and createFileFor makes the temporary file with
 * them. A fill function writes the bytes, closeFileFor syncs the file when it replaces something,
 * and installTemporaryFile puts it at the name. writeThroughTemporary runs that sequence for
 * replaceFile, rewriteFile and copyFileAtomically, while FileSet calls the same steps itself.
 * Besides this, the file compares files by device and inode, reads at an offset with retries, and
 * words failures for the user.
 */
#include "platform/FileSystem.h"

#include "platform/Exceptions.h"
#include "platform/TemporaryFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Qt reports a write that stopped part way as "Unknown error"; the system's
// code of the write that failed (a full disk, a size limit) still says why.
QString reasonOf(const QIODevice& device, int savedErrno)
{
    const QString said = device.errorString();
    // Only an empty or "Unknown error" text gives way to the system's words, so a specific message
    // from Qt is kept; with savedErrno 0 the device's text is returned as it is.
    if (savedErrno != 0 && (said.isEmpty() || said == QLatin1String("Unknown error")))
        return systemReason(savedErrno);
    return said;
}

}  // namespace

bool isSameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb {};
    // Either name failing to stat gives false, so a destination that does not exist yet is never
    // the same file as the source.
    if (stat(QFile::encodeName(a).constData(), &sa) != 0 || stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

FileIdentity identityOf(const struct stat& st)
{
    // Size and modification time are part of the identity, so a file rewritten in place under the
    // same inode still compares unequal to its earlier identity.
    return FileIdentity {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_size,
                         st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> fileIdentity(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

int64_t readAt(int fd, void* buffer, uint64_t length, uint64_t offset)
{
    uint64_t done = 0;
    // EINTR retries the same read, and pread returning 0 means end of file. Example: length 100 at
    // offset 0 of a 60-byte file reads 60, the next pread gives 0, and 60 is returned.
    while (done < length) {
        const ssize_t n
            = pread(fd, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

QString systemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString readFailureText(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read \"%1\": %2.").arg(path, reason);
}

QString createFolderFailureText(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot create folder \"%1\". %2").arg(path, reason);
}

bool writeAll(QIODevice& device, QByteArrayView data, QString* error)
{
    // A short write sets no error; the next one meets the cause (a full
    // disk, a size limit) and says it.
    for (;;) {
        // errno is cleared so that a code left by an earlier call is not taken for this write's
        // cause.
        errno = 0;
        const qint64 n = device.write(data.data(), data.size());
        const int code = errno;
        // A write that takes nothing of nonempty data counts as a failure; otherwise the loop
        // would never end.
        if (n < 0 || (n == 0 && !data.isEmpty())) {
            if (error)
                *error = reasonOf(device, code);
            return false;
        }
        // Example: of 10 bytes the first write takes 6, so the view keeps the last 4 and the loop
        // writes them.
        data = data.sliced(n);
        if (data.isEmpty())
            return true;
    }
}

bool flushAll(QFileDevice& file, QString* error)
{
    errno = 0;
    const bool flushed = file.flush();
    const int code = errno;
    // Both the flush result and the device's error state are checked, so a failure reported by
    // either one fails the call.
    if (!flushed || file.error() != QFileDevice::NoError) {
        if (error)
            *error = reasonOf(file, code);
        return false;
    }
    return true;
}

namespace {

void setError(QString* error, int code)
{
    if (error)
        *error = qt_error_string(code);
}

// Writes all of [at, at + size) to fd: 0, or the system's code of the
// write that failed (a write that takes nothing means a full disk).
int writeToFd(int fd, const char* at, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 with bytes still left is reported as ENOSPC.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        at += n;
        size -= n;
    }
    return 0;
}

// Fills the temporary file: 0, or the system's code of what failed.
using Fill = std::function<int(int fd)>;

}  // namespace

bool writeDestination(const QString& path, Destination& dest, QString* error, AtLink atLink)
{
    // The name starts out as its own target, replacing nothing and with no mode, so the early "no
    // such file" return gives a new file with the default permissions.
    dest = {path, false, std::nullopt};
    if (atLink == AtLink::Follow) {
        QFileInfo info(path);
        // At most 40 links are followed; after that the target stays at the 40th name, and stat
        // reports whatever the system finds there.
        for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
            dest.target = info.symLinkTarget();
            info.setFile(dest.target);
        }
    }
    const QByteArray name = QFile::encodeName(dest.target);
    struct stat st {};
    // Replace uses lstat, so a link at the name is seen as a link; Follow uses stat, which looks
    // at the file the final name leads to.
    const int looked = atLink == AtLink::Follow ? stat(name.constData(), &st) : lstat(name.constData(), &st);
    if (looked != 0) {
        // Only "no such file" leaves a new one to make; a name too long or
        // a folder that cannot be searched is said in the system's words.
        if (errno != ENOENT) {
            setError(error, errno);
            return false;
        }
        return true;
    }
    dest.replaces = true;
    // A link's target is not ours to change: the new file takes the link's
    // name, and a new file's mode.
    if (S_ISLNK(st.st_mode))
        return true;
    if (S_ISDIR(st.st_mode)) {
        setError(error, EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = QCoreApplication::translate("platform", "It is not a regular file.");
        return false;
    }
    if (::access(name.constData(), W_OK) != 0) {
        setError(error, errno);
        return false;
    }
    // Only the permission bits are kept, setuid, setgid and sticky included, not the file type.
    dest.mode = st.st_mode & 07777;
    return true;
}

int createFileFor(const Destination& dest, const QString& folder, QString& temp)
{
    // A replacing file starts at 0600 and gets the old mode only from fchmod, so it is never more
    // open in between than both modes allow.
    const int fd = createTemporaryFile(folder, dest.mode ? 0600 : 0666, temp);
    if (fd < 0)
        return -1;
    if (dest.mode && ::fchmod(fd, static_cast<mode_t>(*dest.mode)) != 0) {
        // errno is saved because close and removeTemporaryFile may change it, and the caller reads
        // it after the -1.
        const int code = errno;
        ::close(fd);
        removeTemporaryFile(temp);
        errno = code;
        return -1;
    }
    return fd;
}

int closeFileFor(int fd, const Destination& dest)
{
    // A sync per new file would cost a numbered export most of its time, and
    // nothing that existed could be lost without it.
    int failure = dest.replaces && ::fsync(fd) != 0 ? errno : 0;
    // close always runs; its error is reported only when fsync did not fail first.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return failure;
}

namespace {

WriteResult writeThroughTemporary(const QString& path, const Fill& fill, QString* error,
                                  AtLink atLink = AtLink::Replace)
{
    Destination dest;
    if (!writeDestination(path, dest, error, atLink))
        return WriteResult::NotCreated;
    QString temp;
    const int fd = createFileFor(dest, QFileInfo(dest.target).absolutePath(), temp);
    if (fd < 0) {
        setError(error, errno);
        return WriteResult::NotCreated;
    }
    // When the fill fails, the descriptor is closed without a sync, since the temporary file is
    // removed below.
    int failure = fill(fd);
    if (failure == 0)
        failure = closeFileFor(fd, dest);
    else
        ::close(fd);
    // The hold starts only after every byte is written; when a signal has arrived by then,
    // hold.end() is called before any rename.
    TemporaryFilesHold hold;
    if (hold.interrupted())
        hold.end();
    if (failure == 0)
        failure = installTemporaryFile(temp, dest.target);
    // A failed fill, close or rename all give WriteFailed with the temporary file removed;
    // NotCreated comes only from the two early returns.
    if (failure != 0) {
        removeTemporaryFile(temp);
        setError(error, failure);
        return WriteResult::WriteFailed;
    }
    // The rename is done, so the hold is told that the file is in place.
    hold.placed();
    return WriteResult::Written;
}

}  // namespace

namespace {

WriteResult writeBytes(const QString& path, QByteArrayView data, QString* error, AtLink atLink)
{
    // The lambda holds a view, not a copy; that works only because it runs entirely within
    // writeThroughTemporary.
    return writeThroughTemporary(
        path, [data](int fd) { return writeToFd(fd, data.data(), data.size()); }, error, atLink);
}

}  // namespace

WriteResult replaceFile(const QString& path, QByteArrayView data, QString* error)
{
    return writeBytes(path, data, error, AtLink::Replace);
}

WriteResult rewriteFile(const QString& path, QByteArrayView data, QString* error)
{
    return writeBytes(path, data, error, AtLink::Follow);
}

void checkWritten(WriteResult result, const QString& path, const QString& error)
{
    // NotCreated and WriteFailed throw differently worded messages; Written returns without
    // throwing.
    switch (result) {
    case WriteResult::Written: return;
    case WriteResult::NotCreated:
        throw InOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error));
    case WriteResult::WriteFailed: break;
    }
    throw InOutError(QStringLiteral("Error writing file \"%1\". %2").arg(path, error));
}

void replaceWholeFile(const QString& path, QByteArrayView data)
{
    QString error;
    const WriteResult result = replaceFile(path, data, &error);
    checkWritten(result, path, error);
}

QString resolvedFolder(const QString& folder)
{
    // canonicalFilePath is empty when the folder cannot be resolved, for example when it does not
    // exist, and then the given name is returned unchanged.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? folder : resolved;
}

bool copyFileAtomically(const QString& source, const QString& dest, QString* error)
{
    // Names that reach one file through links or hard links are refused before anything is opened.
    if (isSameFile(source, dest)) {
        if (error)
            *error = QCoreApplication::translate("platform",
                                                 "The source and the destination are the same file.");
        return false;
    }
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, errno);
        return false;
    }
    const auto copy = [in](int fd) {
        // Each copy uses a 64 KiB buffer on the stack, and every chunk is written whole by
        // writeToFd before the next read.
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            if (const int failure = writeToFd(fd, buffer, n))
                return failure;
        }
    };
    // writeThroughTemporary uses AtLink::Replace here, so a link at dest becomes a copy in the
    // link's place; the source is closed whatever the result.
    const bool copied = writeThroughTemporary(dest, copy, error) == WriteResult::Written;
    ::close(in);
    return copied;
}

}  // namespace platform
