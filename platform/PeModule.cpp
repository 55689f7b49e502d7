/*
 * Reads resources from Windows PE modules, given either as a file on disk or as bytes already in
 * memory. Opening checks the DOS and PE headers and keeps the section table. Every later read
 * translates a relative virtual address through that table in atRva; for a file, atRva also reads
 * the needed blocks through FileBlocks and throws Error when the file fails or has shrunk.
 * Resource lookups walk the three directory levels (type, name, language) from the resource root,
 * with per-directory name indexes cached under a lock. String tables and version blocks are
 * decoded on top of findResource, and setProgramResourceImage makes opening the running program
 * read another image instead.
 */
#include "platform/PeModule.h"

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// High bit of an entry's target: the entry points to another directory level rather than a data
// entry. The remaining bits are the offset from the resource root.
constexpr uint32_t kSubdirFlag = 0x80000000u;
// High bit of an entry's name: the name is an offset to a length-prefixed UTF-16 string rather
// than a 16-bit numeric id.
constexpr uint32_t kNameFlag = 0x80000000u;
// A directory header is 16 bytes, with its two entry counts at offsets 12 and 14. It is followed
// by 8-byte entries, each a name and then a target.
constexpr size_t kDirHeader = 16;
constexpr size_t kDirEntry = 8;
constexpr size_t kMaxSections = 96;  // the loader's own limit

// No module, with the system's reason for the call that just failed.
std::nullptr_t unreadable(QString* reason)
{
    // errno is read at once, before any other call can change it.
    if (reason)
        *reason = systemReason(errno);
    return nullptr;
}

QString nameFromUtf16(Bytes bytes, size_t chars)
{
    // Each UTF-16 unit is read little-endian; the caller has already checked that the bytes hold
    // `chars` units.
    QString text(static_cast<qsizetype>(chars), Qt::Uninitialized);
    for (size_t i = 0; i < chars; ++i)
        text[static_cast<qsizetype>(i)] = QChar(le16(bytes, i * 2));
    return text;
}

}  // namespace

ResourceId ResourceId::fromName(const QString& text)
{
    // A '#' followed by a decimal number up to 65535 names a numeric id, so '#12' is id 12.
    // '#70000', '#x' and a lone '#' stay names.
    if (text.startsWith(u'#')) {
        bool ok = false;
        const uint value = text.mid(1).toUInt(&ok, 10);
        if (ok && value <= 0xFFFF)
            return fromId(static_cast<uint16_t>(value));
    }
    return ResourceId {std::nullopt, text};
}

namespace {

struct ProgramImage {
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray imagePath;
};

ProgramImage& programImage()
{
    // An empty image path means no redirection.
    static ProgramImage image;
    return image;
}

}  // namespace

void PeModule::setProgramResourceImage(const QString& imagePath)
{
    ProgramImage& image = programImage();
    struct stat st {};
    // The running program's file is identified by device and inode rather than by path, so any
    // path or link to it is caught. When it cannot be identified, the previous setting stays.
    if (stat("/proc/self/exe", &st) != 0)
        return;
    image.device = st.st_dev;
    image.inode = st.st_ino;
    image.imagePath = QFile::encodeName(imagePath);
}

// The file's bytes at their own offsets in memory of the file's size,
// read in blocks when first asked for. Reading through a mapping of the
// file would fault (SIGBUS) on pages the file no longer has.
class PeModule::FileBlocks {
public:
    static constexpr uint64_t kBlock = 64 * 1024;

    // Takes `fd` over once made. Memory refused for the bytes throws
    // std::bad_alloc.
    FileBlocks(int fd, size_t size, QString path) : m_fd(fd), m_size(size), m_path(std::move(path))
    {
        // Left uninitialised: pages that are never read are never touched.
        // The heap gives back memory the last module used, which costs far
        // less to fill than pages touched for the first time.
        m_memory.reset(new uint8_t[size]);
        // One flag per 64 KiB block, rounded up, so a file of 65537 bytes has two blocks.
        m_read.resize((size + kBlock - 1) / kBlock);
    }
    ~FileBlocks() { ::close(m_fd); }
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    Bytes bytes() const { return Bytes(m_memory.get(), m_size); }
    const QString& path() const { return m_path; }

    // 0 when the range is read; -1 when the file no longer holds all of it;
    // else the system's error code of the read that failed.
    int read(uint64_t offset, uint64_t length)
    {
        // An empty range, or one starting past the end, needs no read. A range that runs past the
        // end is cut at the end.
        if (length == 0 || offset >= m_size)
            return 0;
        // Example: offset 70000 with length 100000 covers bytes up to 169999, which is blocks 1
        // and 2. If neither is read yet, one call reads from 65536 up to 196608 or the file's end.
        const uint64_t last = std::min<uint64_t>(offset + length - 1, m_size - 1) / kBlock;
        for (uint64_t block = offset / kBlock; block <= last; ++block) {
            if (m_read[block])
                continue;
            // One read for the run of blocks still missing.
            uint64_t end = block + 1;
            while (end <= last && !m_read[end])
                ++end;
            const uint64_t from = block * kBlock;
            const uint64_t to = std::min<uint64_t>(end * kBlock, m_size);
            const int64_t n = readAt(m_fd, m_memory.get() + from, to - from, from);
            if (n < 0)
                return errno;
            // A short read means the file has shrunk since its size was taken.
            if (static_cast<uint64_t>(n) != to - from)
                return -1;
            // This leaves `block` at `end`, which the loop's increment then steps over. Nothing is
            // skipped, because `end` is either past `last` or already read.
            for (; block < end; ++block)
                m_read[block] = true;
        }
        return 0;
    }

private:
    int m_fd;
    size_t m_size;
    QString m_path;
    std::unique_ptr<uint8_t[]> m_memory;
    std::vector<bool> m_read;
};

struct PeModule::NameIndex {
    bool readable = false;
    // Identifiers in ascending order, each with its entry's target; equal
    // identifiers keep directory order, so the first stored is found first.
    std::vector<std::pair<uint16_t, uint32_t>> ids;
    // Case-folded names with the target of the first entry of that name.
    QHash<QString, uint32_t> names;
};

PeModule::~PeModule() = default;

void PeModule::readFromFile(uint64_t offset, uint64_t length) const
{
    // A module made from bytes has no file, since all its bytes are already present.
    if (!m_file)
        return;
    const int error = m_file->read(offset, length);
    if (error > 0)
        throw Error(readFailureText(m_file->path(), systemReason(error)));
    if (error < 0)
        throw Error(QStringLiteral("%1 changed while it was read").arg(m_file->path()));
}

std::unique_ptr<PeModule> PeModule::open(const QString& path, QString* reason)
{
    return openFile(path, true, reason);
}

std::unique_ptr<PeModule> PeModule::open(int fd, const QString& path, QString* reason)
{
    // The caller's descriptor is duplicated with close-on-exec, so the module closes only its own
    // copy.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return unreadable(reason);
    return fromDescriptor(own, path, true, reason);
}

std::unique_ptr<PeModule> PeModule::openFile(const QString& path, bool redirectProgram, QString* reason)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a FIFO met in a folder search cannot stall it;
    // only regular files pass the check below.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return unreadable(reason);
    return fromDescriptor(fd, path, redirectProgram, reason);
}

std::unique_ptr<PeModule> PeModule::fromDescriptor(int fd, const QString& path, bool redirectProgram,
                                                   QString* reason)
{
    // Closes the descriptor on every early return. Its fd is set to -1 once the descriptor is
    // closed or handed to FileBlocks.
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer {fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return unreadable(reason);
    // Directories, devices, FIFOs and other non-regular files give no module and no reason.
    if (!S_ISREG(st.st_mode))
        return nullptr;
    const ProgramImage& self = programImage();
    // Opening the running program opens its resource image instead. redirectProgram is false for
    // that call, so the image is never redirected again.
    if (redirectProgram && !self.imagePath.isEmpty() && st.st_dev == self.device && st.st_ino == self.inode) {
        ::close(std::exchange(closer.fd, -1));
        return openFile(QFile::decodeName(self.imagePath), false, reason);
    }
    // The headers are read on their own first: memory of the file's size is
    // reserved for a module only, so a file that is none (a sparse file of
    // gigabytes) costs no more than its headers.
    uint8_t dos[64];
    // A file smaller than a DOS header is not a module.
    if (st.st_size < 64)
        return nullptr;
    int64_t n = readAt(fd, dos, sizeof dos, 0);
    if (n < 0)
        return unreadable(reason);
    // A short read or a missing 'MZ' signature means the file is not a module.
    if (n != sizeof dos || dos[0] != 'M' || dos[1] != 'Z')
        return nullptr;
    // Offset 0x3C of the DOS header holds the file offset of the PE header.
    const uint64_t pe = le32(Bytes(dos), 0x3C);
    if (pe >= static_cast<uint64_t>(st.st_size))
        return nullptr;
    // The PE header, the optional header and the section table at their limits.
    std::vector<uint8_t> headers(
        std::min<uint64_t>(static_cast<uint64_t>(st.st_size) - pe, 24 + 0xFFFF + kMaxSections * 40));
    n = readAt(fd, headers.data(), headers.size(), pe);
    if (n < 0)
        return unreadable(reason);
    // A read shorter than asked leaves fewer bytes, and parse checks each field against what is
    // actually there.
    headers.resize(static_cast<size_t>(n));
    std::unique_ptr<PeModule> module(new PeModule);
    // parse reads from a buffer that starts at the PE header, but the section offsets it stores
    // are file offsets, which are used later against the whole file.
    if (!module->parse(headers))
        return nullptr;
    // Blocks are read as they are needed, so counting the icon groups of a
    // large module reads a few blocks of it.
    module->m_file = std::make_unique<FileBlocks>(fd, static_cast<size_t>(st.st_size), path);
    // FileBlocks now owns the descriptor, so the Closer must not close it.
    closer.fd = -1;
    // m_bytes spans memory of the whole file's size, which is filled only as atRva asks for
    // ranges.
    module->m_bytes = module->m_file->bytes();
    return module;
}

std::unique_ptr<PeModule> PeModule::fromBytes(Bytes bytes)
{
    if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z')
        return nullptr;
    const uint64_t pe = le32(bytes, 0x3C);
    if (pe >= bytes.size())
        return nullptr;
    std::unique_ptr<PeModule> module(new PeModule);
    module->m_bytes = bytes;
    if (!module->parse(bytes.subspan(pe)))
        return nullptr;
    return module;
}

bool PeModule::parse(Bytes b)
{
    // The PE header is 24 bytes: the signature, then the file header with the section count at 6
    // and the optional header's size at 20.
    if (!fits(b, 0, 24) || le32(b, 0) != 0x00004550u)  // "PE\0\0"
        return false;
    const uint16_t sectionCount = le16(b, 6);
    const uint16_t optionalSize = le16(b, 20);
    const uint64_t opt = 24;
    if (!fits(b, opt, 2))
        return false;
    // The optional header's magic tells PE32 (0x10B) from PE32+ (0x20B). The count of data
    // directories sits 92 or 108 bytes into the optional header, respectively.
    const uint16_t magic = le16(b, opt);
    uint64_t dirCountAt = 0;
    if (magic == 0x10B) {
        dirCountAt = opt + 92;
    } else if (magic == 0x20B) {
        dirCountAt = opt + 108;
        m_is64 = true;
    } else {
        return false;
    }
    // The count must lie within the optional header as its size field states, not merely within
    // the bytes read.
    if (dirCountAt + 4 > opt + optionalSize || !fits(b, dirCountAt, 4))
        return false;
    const uint32_t dirCount = le32(b, dirCountAt);
    const uint64_t rsrcDir = dirCountAt + 4 + 2 * 8;  // data directory 2
    // Each data directory is 8 bytes, an RVA and then a size. The resource directory is taken only
    // when the count says it exists; otherwise the resource fields are left as they were.
    if (dirCount > 2 && rsrcDir + 8 <= opt + optionalSize && fits(b, rsrcDir, 8)) {
        m_rsrcRva = le32(b, rsrcDir);
        m_rsrcSize = le32(b, rsrcDir + 4);
    }
    if (sectionCount > kMaxSections)
        return false;
    const uint64_t table = opt + optionalSize;
    // The section table is a run of 40-byte headers right after the optional header, and every one
    // of them must be present.
    if (!fits(b, table, uint64_t {sectionCount} * 40))
        return false;
    m_sections.reserve(sectionCount);
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t s = table + uint64_t {i} * 40;
        const uint32_t virtualSize = le32(b, s + 8);
        const uint32_t va = le32(b, s + 12);
        const uint32_t rawSize = le32(b, s + 16);
        const uint32_t rawOffset = le32(b, s + 20);
        // The loader maps no more of a section than its virtual size when
        // that is given; the rest of the raw data is not part of it.
        const uint32_t size = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
        // Example: a virtual size of 0x1200 with a raw size of 0x2000 gives 0x1200 bytes, while a
        // virtual size of 0 takes the raw size.
        m_sections.push_back({va, size, rawOffset});
    }
    return true;
}

std::optional<Bytes> PeModule::atRva(uint64_t rva, uint64_t length) const
{
    for (const Section& s : m_sections) {
        // The first section holding the address is used, and the range may not run past that
        // section's end. For a section at 0x1000 of size 0x200, address 0x1100 with length 0x100
        // fits, but length 0x101 does not.
        if (rva < s.va || rva - s.va >= s.size)
            continue;
        const uint64_t inSection = rva - s.va;
        if (length > s.size - inSection)
            return std::nullopt;
        const uint64_t offset = uint64_t {s.rawOffset} + inSection;
        if (!fits(m_bytes, offset, length))
            return std::nullopt;
        // For a file the range is read here, so this call may throw Error.
        readFromFile(offset, length);
        return m_bytes.subspan(offset, length);
    }
    return std::nullopt;
}

std::optional<uint16_t> PeModule::directoryCount(uint32_t offset) const
{
    const auto header = atRva(uint64_t {m_rsrcRva} + offset, kDirHeader);
    if (!header)
        return std::nullopt;
    // The named and numeric entry counts add up to at most 0x1FFFE; any total above 65535 is
    // refused.
    const uint32_t count = uint32_t {le16(*header, 12)} + le16(*header, 14);
    if (count > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(count);
}

std::optional<std::vector<PeModule::DirEntry>> PeModule::directory(uint32_t offset) const
{
    // Without a resource directory, no level can be read.
    if (m_rsrcRva == 0)
        return std::nullopt;
    const auto header = atRva(uint64_t {m_rsrcRva} + offset, kDirHeader);
    if (!header)
        return std::nullopt;
    // Unlike directoryCount, this sum is not capped; the entry array must still lie within one
    // section.
    const uint32_t count = uint32_t {le16(*header, 12)} + le16(*header, 14);
    const auto raw = atRva(uint64_t {m_rsrcRva} + offset + kDirHeader, uint64_t {count} * kDirEntry);
    if (!raw)
        return std::nullopt;
    std::vector<DirEntry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back({le32(*raw, i * kDirEntry), le32(*raw, i * kDirEntry + 4)});
    return entries;
}

std::optional<ResourceId> PeModule::entryName(uint32_t name) const
{
    if (!(name & kNameFlag))
        return ResourceId::fromId(static_cast<uint16_t>(name & 0xFFFF));
    // Name offsets, like targets, are relative to the resource root. A name is a 16-bit unit count
    // followed by that many UTF-16 units.
    const uint64_t at = uint64_t {m_rsrcRva} + (name & ~kNameFlag);
    const auto length = atRva(at, 2);
    if (!length)
        return std::nullopt;
    const uint16_t chars = le16(*length, 0);
    const auto text = atRva(at + 2, uint64_t {chars} * 2);
    if (!text)
        return std::nullopt;
    return ResourceId {std::nullopt, nameFromUtf16(*text, chars)};
}

bool PeModule::entryMatches(uint32_t name, const ResourceId& id) const
{
    // A numeric entry matches only a numeric id, and a named entry matches only a name, compared
    // without case.
    if (!(name & kNameFlag))
        return id.isId() && *id.id == (name & 0xFFFF);
    if (id.isId())
        return false;
    const auto stored = entryName(name);
    return stored && stored->name.compare(id.name, Qt::CaseInsensitive) == 0;
}

std::optional<uint32_t> PeModule::subdirectory(uint32_t offset, const ResourceId& id) const
{
    const auto entries = directory(offset);
    if (!entries)
        return std::nullopt;
    // The first matching entry decides. If it is a data entry, the search fails even when a later
    // entry with the same id is a subdirectory.
    for (const DirEntry& e : *entries) {
        if (!entryMatches(e.name, id))
            continue;
        if (!(e.target & kSubdirFlag))
            return std::nullopt;
        const uint32_t sub = e.target & ~kSubdirFlag;
        // A level that points back at the root or at itself would make the
        // three levels read the same entries again; such a file is broken.
        if (sub == 0 || sub == offset)
            return std::nullopt;
        return sub;
    }
    return std::nullopt;
}

std::optional<Bytes> PeModule::dataEntry(uint32_t offset) const
{
    // A data entry is 16 bytes. Its first field is an RVA into the image, not an offset into the
    // resource section, and its second field is the size.
    const auto entry = atRva(uint64_t {m_rsrcRva} + offset, 16);
    if (!entry)
        return std::nullopt;
    return atRva(le32(*entry, 0), le32(*entry, 4));
}

std::vector<ResourceId> PeModule::resourceNames(const ResourceId& type) const
{
    std::vector<ResourceId> names;
    const auto typeDir = subdirectory(0, type);
    if (!typeDir)
        return names;
    const auto entries = directory(*typeDir);
    if (!entries)
        return names;
    names.reserve(entries->size());
    for (const DirEntry& e : *entries) {
        auto name = entryName(e.name);
        // One unreadable name empties the whole list, so callers never see a partial list.
        if (!name)
            return {};
        names.push_back(std::move(*name));
    }
    return names;
}

size_t PeModule::resourceCount(const ResourceId& type) const
{
    const auto typeDir = subdirectory(0, type);
    if (!typeDir)
        return 0;
    const auto count = directoryCount(*typeDir);
    // Counted from the header alone, without reading any names. The entry array must also be
    // readable, as directory() would require.
    if (!count || !atRva(uint64_t {m_rsrcRva} + *typeDir + kDirHeader, uint64_t {*count} * kDirEntry))
        return 0;
    return *count;
}

const PeModule::NameIndex& PeModule::nameIndex(uint32_t offset) const
{
    // The lock covers both finding the slot and building the index, so concurrent callers build
    // each directory's index only once.
    const std::lock_guard lock(m_indexLock);
    std::unique_ptr<NameIndex>& slot = m_nameIndexes[offset];
    if (slot)
        return *slot;
    // The slot is filled before the directory is read, so a directory that cannot be read is
    // remembered as unreadable and never read again. The index lives behind its own pointer, so
    // the returned reference keeps its address as other slots are added.
    slot = std::make_unique<NameIndex>();
    const auto entries = directory(offset);
    if (!entries)
        return *slot;
    slot->readable = true;
    slot->ids.reserve(entries->size());
    for (const DirEntry& e : *entries) {
        if (!(e.name & kNameFlag)) {
            slot->ids.emplace_back(static_cast<uint16_t>(e.name & 0xFFFF), e.target);
        } else if (const auto stored = entryName(e.name)) {
            const QString key = stored->name.toCaseFolded();
            // Of several names that fold to the same key, the first keeps its target, as
            // subdirectory's first match would. Unreadable names are left out.
            if (!slot->names.contains(key))
                slot->names.insert(key, e.target);
        }
    }
    // A stable sort keeps equal ids in directory order, so the lower_bound below finds the first
    // one stored, matching subdirectory().
    std::stable_sort(slot->ids.begin(), slot->ids.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return *slot;
}

std::optional<uint32_t> PeModule::indexedTarget(uint32_t offset, const ResourceId& id) const
{
    const NameIndex& index = nameIndex(offset);
    if (!index.readable)
        return std::nullopt;
    if (!id.isId()) {
        // Names are looked up by their case-folded form.
        const auto found = index.names.constFind(id.name.toCaseFolded());
        if (found == index.names.constEnd())
            return std::nullopt;
        return *found;
    }
    const auto found
        = std::lower_bound(index.ids.begin(), index.ids.end(), *id.id,
                           [](const auto& entry, uint16_t value) { return entry.first < value; });
    if (found == index.ids.end() || found->first != *id.id)
        return std::nullopt;
    return found->second;
}

std::optional<Bytes> PeModule::findResource(const ResourceId& type, const ResourceId& name,
                                            std::optional<uint16_t> language) const
{
    const auto typeDir = subdirectory(0, type);
    if (!typeDir)
        return std::nullopt;
    // The same checks as subdirectory(): a data entry where a level is
    // expected, or a level that points back, ends the search.
    const auto target = indexedTarget(*typeDir, name);
    if (!target || !(*target & kSubdirFlag))
        return std::nullopt;
    const uint32_t nameDir = *target & ~kSubdirFlag;
    if (nameDir == 0 || nameDir == *typeDir)
        return std::nullopt;
    const auto langs = directory(nameDir);
    if (!langs || langs->empty())
        return std::nullopt;
    // Only numeric entries count as languages.
    auto pick = [&](uint16_t lang) -> const DirEntry* {
        for (const DirEntry& e : *langs)
            if (!(e.name & kNameFlag) && (e.name & 0xFFFF) == lang)
                return &e;
        return nullptr;
    };
    const DirEntry* chosen = nullptr;
    // The language is chosen in this order: the one asked for, then neutral, then US English, then
    // whichever entry comes first.
    if (language)
        chosen = pick(*language);
    if (!chosen)
        chosen = pick(kLangNeutral);
    if (!chosen)
        chosen = pick(kLangEnUs);
    if (!chosen)
        chosen = &langs->front();
    // The chosen entry must be a data entry, not another directory level.
    if (chosen->target & kSubdirFlag)
        return std::nullopt;
    return dataEntry(chosen->target);
}

std::optional<QString> PeModule::loadString(uint32_t id) const
{
    // Ids above 65535 are not string ids and find nothing.
    if (id > 0xFFFF)
        return std::nullopt;
    // Strings are stored sixteen to a block. The block id is the string id divided by 16, plus
    // one, and the position within the block is the id's low four bits. Example: id 35 is in block
    // 3 at position 3, reached by skipping three length-prefixed strings.
    const auto block = findResource(ResourceId::fromType(ResType::String),
                                    ResourceId::fromId(static_cast<uint16_t>((id >> 4) + 1)));
    if (!block)
        return std::nullopt;
    uint64_t at = 0;
    // Each string is a 16-bit count of UTF-16 units followed by those units, so an empty slot is a
    // lone zero count.
    for (uint32_t i = 0; i < (id & 15); ++i) {
        if (!fits(*block, at, 2))
            return std::nullopt;
        at += 2 + uint64_t {le16(*block, at)} * 2;
    }
    if (!fits(*block, at, 2))
        return std::nullopt;
    const uint16_t chars = le16(*block, at);
    if (!fits(*block, at + 2, uint64_t {chars} * 2))
        return std::nullopt;
    // A string that is present but has length zero gives an empty QString, not nullopt.
    return nameFromUtf16(block->subspan(at + 2), chars);
}

bool PeModule::stringTablesReadable() const
{
    // True only when every string block, in every language, leads to a readable data entry;
    // checking this reads each of them.
    const auto typeDir = subdirectory(0, ResourceId::fromType(ResType::String));
    if (!typeDir)
        return false;
    const auto blocks = directory(*typeDir);
    if (!blocks || blocks->empty())
        return false;
    for (const DirEntry& block : *blocks) {
        const uint32_t nameDir = block.target & ~kSubdirFlag;
        if (!(block.target & kSubdirFlag) || nameDir == 0 || nameDir == *typeDir)
            return false;
        const auto langs = directory(nameDir);
        if (!langs || langs->empty())
            return false;
        for (const DirEntry& lang : *langs)
            if ((lang.target & kSubdirFlag) || !dataEntry(lang.target))
                return false;
    }
    return true;
}

std::optional<Bytes> PeModule::versionResource() const
{
    const ResourceId type = ResourceId::fromType(ResType::Version);
    // The first version resource in directory order is taken.
    const auto names = resourceNames(type);
    if (names.empty())
        return std::nullopt;
    return findResource(type, names.front());
}

namespace version {

namespace {

// The deepest path that queryValue and queryString accept.
constexpr int kMaxDepth = 8;

struct Block {
    Bytes whole;  // the block, wLength bytes
    Bytes value;  // its value bytes
    bool text;    // wType 1
    // Offset in the resource where the first child block starts, never past the block's end.
    size_t childrenAt;
    QString key;
};

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
uint64_t align4(uint64_t at) { return (at + 3) & ~uint64_t {3}; }

// Reads the block at `at` of `resource` (offsets are aligned relative to
// the start of the resource, as the version calls lay them out).
std::optional<Block> readBlock(Bytes resource, uint64_t at, uint64_t end)
{
    // A block starts with three 16-bit fields: total length, value length and type.
    if (at + 6 > end || !fits(resource, at, 6))
        return std::nullopt;
    const uint16_t length = le16(resource, at);
    const uint16_t valueLength = le16(resource, at + 2);
    const uint16_t type = le16(resource, at + 4);
    // A length below the six header bytes, or one running past the parent, ends the read. Because
    // every block is at least 6 bytes, scans over siblings always move forward.
    if (length < 6 || at + length > end)
        return std::nullopt;
    const uint64_t blockEnd = at + length;
    uint64_t p = at + 6;
    QString key;
    // The key is UTF-16 up to a zero unit. A key with no terminator inside the block makes the
    // block unreadable.
    for (;;) {
        if (p + 2 > blockEnd)
            return std::nullopt;
        const uint16_t c = le16(resource, p);
        p += 2;
        if (c == 0)
            break;
        key.append(QChar(c));
    }
    p = align4(p);
    // A text value's length counts characters, so a length of 5 means 10 bytes; a binary value's
    // length counts bytes.
    const uint64_t valueBytes = type == 1 ? uint64_t {valueLength} * 2 : valueLength;
    Bytes value;
    if (p < blockEnd) {
        const uint64_t available = blockEnd - p;
        // Some tools count a text value in bytes, not characters; keep it
        // inside the block either way.
        value = resource.subspan(p, std::min(valueBytes, available));
        p = align4(p + value.size());
    }
    return Block {resource.subspan(at, length), value, type == 1, static_cast<size_t>(std::min(p, blockEnd)),
                  key};
}

std::optional<Block> find(Bytes resource, const QString& path)
{
    // The root block spans the whole resource.
    auto root = readBlock(resource, 0, resource.size());
    if (!root)
        return std::nullopt;
    // Backslashes separate the levels and empty parts are skipped, so '\A\\B' and 'A\B' both look
    // for A and then B. An empty path gives the root.
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    if (parts.size() > kMaxDepth)
        return std::nullopt;
    Block current = *root;
    uint64_t currentStart = 0;
    for (const QString& part : parts) {
        const uint64_t end = currentStart + current.whole.size();
        uint64_t at = current.childrenAt;
        std::optional<Block> found;
        // Siblings are searched from the parent's first child to the parent's end, and the first
        // key that matches without case wins.
        while (at < end) {
            auto child = readBlock(resource, at, end);
            if (!child)
                return std::nullopt;
            if (child->key.compare(part, Qt::CaseInsensitive) == 0) {
                found = child;
                break;
            }
            at = align4(at + child->whole.size());
        }
        if (!found)
            return std::nullopt;
        // The found child's start becomes the base from which its own end is measured.
        currentStart = at;
        current = *found;
    }
    return current;
}

}  // namespace

std::optional<Bytes> queryValue(Bytes resource, const QString& path)
{
    const auto block = find(resource, path);
    // A block found with no value bytes counts as having no value.
    if (!block || block->value.empty())
        return std::nullopt;
    return block->value;
}

std::optional<QString> queryString(Bytes resource, const QString& path)
{
    const auto block = find(resource, path);
    if (!block)
        return std::nullopt;
    QString text;
    // The value is read as UTF-16 up to its first zero unit, and an odd last byte is dropped. A
    // block with no value gives an empty text, not nullopt.
    for (size_t i = 0; i + 1 < block->value.size(); i += 2) {
        const uint16_t c = le16(block->value, i);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

}  // namespace version

}  // namespace platform
