#include "platform/FileSet.h"

#include "platform/FileSystem.h"
#include "platform/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct FileSet::Entry {
    QString path;  // the name the file takes
    QString into;  // where its rename puts it: path, or the own folder's stand-in
    QString temp;
    Destination dest;
    std::unique_ptr<QFile> file;
    int fd = -1;         // of file, closed by the set
    QString second;      // the old file's second name while the set is put in place
    bool moved = false;  // the old file was renamed to it, not linked
    bool installed = false;
    bool inFolder = false;  // one of the own folder's files
};

struct FileSet::Folder {
    QString path;
    QString standIn;      // the hidden folder its files are written in
    QString second;       // what path named (a link) while the stand-in takes its place
    bool freed = false;   // path names nothing of the old any more
    bool placed = false;  // the stand-in is at path
};

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool exists(const QString& path)
{
    struct stat st {};
    return lstat(encoded(path).constData(), &st) == 0;
}

bool fail(QString* error, int code)
{
    if (error)
        *error = qt_error_string(code);
    return false;
}

// What a folder's name holds: 0 for a folder, ENOENT for nothing, ELOOP for
// a link, EEXIST for any other file, or the system's code when it cannot
// be told.
int folderState(const QString& path)
{
    struct stat st {};
    if (lstat(encoded(path).constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : S_ISLNK(st.st_mode) ? ELOOP : EEXIST;
}

}  // namespace

FileSet::FileSet() = default;

FileSet::~FileSet() { discard(); }

bool FileSet::ownFolder(const QString& Path, QString* Error)
{
    auto folder = std::make_unique<Folder>();
    folder->path = clean(Path);
    const int state = folderState(folder->path);
    if (state != 0 && state != ENOENT && state != ELOOP)
        return fail(Error, state);
    if (const int code = createTemporaryFolder(QFileInfo(folder->path).absolutePath(), folder->standIn))
        return fail(Error, code);
    m_folder = std::move(folder);
    return true;
}

QFile* FileSet::create(const QString& Path, QString* Error)
{
    const bool inFolder = m_folder && clean(QFileInfo(Path).absolutePath()) == m_folder->path;
    // Written where any single file would be: in a link's place, over a
    // regular file that may be written. Nothing is looked up through an own
    // folder's name that is no folder now.
    Destination dest;
    if (inFolder && folderState(m_folder->path) != 0)
        dest.target = clean(Path);
    else if (!writeDestination(Path, dest, Error))
        return nullptr;
    const QString& target = dest.target;
    if (m_paths.contains(target)) {
        if (Error)
            *Error = QStringLiteral("The file is written twice.");
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->path = target;
    entry->into = target;
    entry->dest = dest;
    entry->inFolder = inFolder;
    const int fd
        = createFileFor(dest, inFolder ? m_folder->standIn : QFileInfo(target).absolutePath(), entry->temp);
    if (fd < 0) {
        fail(Error, errno);
        return nullptr;
    }
    entry->file = std::make_unique<QFile>();
    if (!entry->file->open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        ::close(fd);
        removeTemporaryFile(entry->temp);
        if (Error)
            *Error = entry->file->errorString();
        return nullptr;
    }
    entry->fd = fd;
    m_paths.insert(target);
    m_entries.push_back(std::move(entry));
    return m_entries.back()->file.get();
}

WriteResult FileSet::add(const QString& Path, QByteArrayView Data, QString* Error)
{
    QFile* file = create(Path, Error);
    if (!file)
        return WriteResult::NotCreated;
    if (!writeAll(*file, Data, Error) || !finishWriting(*m_entries.back(), Error)) {
        Entry& e = *m_entries.back();
        e.file.reset();
        if (e.fd >= 0)
            ::close(e.fd);
        removeTemporaryFile(e.temp);
        m_paths.remove(e.path);
        m_entries.pop_back();
        return WriteResult::WriteFailed;
    }
    return WriteResult::Written;
}

bool FileSet::finishWriting(Entry& e, QString* Error)
{
    if (!flushAll(*e.file, Error))
        return false;
    e.file.reset();
    if (const int code = closeFileFor(std::exchange(e.fd, -1), e.dest))
        return fail(Error, code);
    return true;
}

int FileSet::placeFolder(QString* FailedPath)
{
    Folder& f = *m_folder;
    if (FailedPath)
        *FailedPath = f.path;
    // The name is looked at once, now: a folder takes the files one by one;
    // nothing, or a link, gives way to the stand-in with all of them.
    const int state = folderState(f.path);
    if (state == 0)
        return 0;
    if (state != ENOENT && state != ELOOP)
        return state;
    for (const auto& e : m_entries) {
        if (!e->inFolder)
            continue;
        e->into = f.standIn + u'/' + QFileInfo(e->path).fileName();
        if (FailedPath)
            *FailedPath = e->path;
        if (const int code = installTemporaryFile(e->temp, e->into))
            return code;
        e->installed = true;
    }
    if (FailedPath)
        *FailedPath = f.path;
    if (state == ELOOP) {
        bool moved = false;
        if (const int code = keepOldFile(f.path, f.second, moved))
            return code;
        if (!moved && ::unlink(encoded(f.path).constData()) != 0)
            return errno;
        f.freed = true;
    }
    if (const int code = installTemporaryFile(f.standIn, f.path))
        return code;
    f.placed = true;
    for (const auto& e : m_entries)
        if (e->inFolder)
            e->into = e->path;
    return 0;
}

bool FileSet::commit(QString* FailedPath, QString* Error)
{
    const auto failed = [&](const QString& path, int code, const QString& reason = {}) {
        if (FailedPath)
            *FailedPath = path;
        if (Error)
            *Error = reason.isEmpty() ? qt_error_string(code) : reason;
        discard();
        return false;
    };
    // Every byte is written before the first old file is touched.
    for (const auto& e : m_entries) {
        QString reason;
        if (e->file && !finishWriting(*e, &reason))
            return failed(e->path, 0, reason);
    }
    // A signal from here on ends the run with the set undone, or, once it is
    // all in place, lets the run succeed.
    TemporaryFilesHold hold;
    const auto stopIfSignalled = [&] {
        if (hold.interrupted()) {
            discard();
            hold.end();
        }
    };
    if (m_folder) {
        stopIfSignalled();
        QString path;
        if (const int code = placeFolder(&path))
            return failed(path, code);
    }
    // Each new file is renamed over its name, which so holds a whole file,
    // old or new, at every moment; the old one keeps a second name until
    // the whole set is in place. A set of one file has nothing to undo.
    const bool undoable = m_entries.size() > 1 || m_folder;
    for (const auto& e : m_entries) {
        if (e->installed)
            continue;
        stopIfSignalled();
        if (undoable && exists(e->into))
            if (const int code = keepOldFile(e->into, e->second, e->moved))
                return failed(e->path, code);
        stopIfSignalled();
        if (const int code = installTemporaryFile(e->temp, e->into))
            return failed(e->path, code);
        e->installed = true;
    }
    hold.placed();
    for (const auto& e : m_entries)
        if (!e->second.isEmpty())
            removeTemporaryFile(e->second);
    if (m_folder) {
        if (!m_folder->second.isEmpty())
            removeTemporaryFile(m_folder->second);
        if (!m_folder->placed)
            removeTemporaryFolder(m_folder->standIn);
    }
    m_entries.clear();
    m_paths.clear();
    m_folder.reset();
    return true;
}

void FileSet::discard()
{
    // Undone last first, each old file renamed back over its name.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        Entry& e = **it;
        e.file.reset();
        if (e.fd >= 0)
            ::close(std::exchange(e.fd, -1));
        if (!e.installed)
            removeTemporaryFile(e.temp);
        else if (e.second.isEmpty())
            ::unlink(encoded(e.into).constData());
        if (e.second.isEmpty())
            continue;
        // A link whose file still has its name goes; a rename over a name
        // that is the same file would do nothing.
        if (e.installed || e.moved)
            installTemporaryFile(e.second, e.into);
        else
            removeTemporaryFile(e.second);
    }
    if (m_folder) {
        Folder& f = *m_folder;
        if (f.placed)
            ::rmdir(encoded(f.path).constData());
        else
            removeTemporaryFolder(f.standIn);
        if (f.freed)
            installTemporaryFile(f.second, f.path);
        else if (!f.second.isEmpty())
            removeTemporaryFile(f.second);
    }
    m_entries.clear();
    m_paths.clear();
    m_folder.reset();
}

}  // namespace platform
