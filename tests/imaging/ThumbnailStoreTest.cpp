// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/ThumbnailStore.h"
#include "platform/TemporaryFiles.h"
#include "platform/WriterMark.h"
#include "tests/imaging/TestJpeg.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using gallerio::ThumbnailStore;

namespace
{

// The PNG's chunks in order, each type with its body.
QList<std::pair<QByteArray, QByteArray>> chunksOf(const QString& path)
{
    // Walks the raw bytes without an image decoder, so the tests can see text chunks and chunk
    // order. An unreadable file and a wrong signature both give an empty list, which callers must
    // not take for a PNG without chunks.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray png = file.readAll();
    QList<std::pair<QByteArray, QByteArray>> chunks;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return chunks;
    // Starts behind the 8 byte signature. Length, type and checksum take 12 bytes besides the
    // body, so an empty IEND is exactly 12 bytes and still passes the bound.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        // The step through uint8_t matters where char is signed: a byte such as 0x89 would
        // otherwise be sign-extended and spoil the bits it is joined with.
        const auto b = [&](qsizetype i) { return std::uint32_t(std::uint8_t(png[at + i])); };
        const qsizetype length = qsizetype(b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
        // mid() cuts the body at the end of the data, so an overlong length yields a short body,
        // and the next step leaves the loop.
        chunks.append({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// A tEXt body is a keyword, a NUL and the value, so the split is at the first NUL. If a keyword
// comes twice, the later value replaces the earlier one.
QHash<QByteArray, QByteArray> textsOf(const QString& path)
{
    QHash<QByteArray, QByteArray> texts;
    for (const auto& [type, body] : chunksOf(path)) {
        if (type == "tEXt")
            texts.insert(body.left(body.indexOf('\0')), body.mid(body.indexOf('\0') + 1));
    }
    return texts;
}

int modeOf(const QString& path)
{
    struct stat st {
    };
    // The mask drops the file type bits and keeps the permissions. A failed stat gives -1, which
    // equals no masked mode, so a missing file fails the comparison too.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// One flat colour survives scaling and lossless storage, so tests can compare single pixels
// exactly.
QImage picture(int w, int h, QRgb colour = qRgb(10, 200, 30))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class ThumbnailStoreTest : public ::testing::Test
{
protected:
    // Only a path: the fixture does not create the folder, so the modes checked later are those
    // the store gave it.
    QString root() const { return m_cache.path() + "/thumbnails"; }
    QTemporaryDir m_cache;
};

} // namespace

TEST(ThumbnailStoreNames, UriAndRootAsTheDesktopNamesThem)
{
    struct UriCase {
        const char* path;
        const char* uri;
    };
    // Spaces, percent signs and characters like # and ? are escaped while slashes and parentheses
    // stay. Other characters are escaped byte by byte in UTF-8, so 海 becomes %E6%B5%B7.
    for (const UriCase& c : {
             UriCase{"/home/pupil/a.jpg", "file:///home/pupil/a.jpg"},
             UriCase{"/home/pupil/my work (2).jpeg", "file:///home/pupil/my%20work%20(2).jpeg"},
             UriCase{"/w/100%#?.bmp", "file:///w/100%25%23%3F.bmp"},
             UriCase{"/w/a;b[c].jpg", "file:///w/a%3Bb%5Bc%5D.jpg"},
             UriCase{"/【みんなのLOGO】/海.jpg",
                     "file:///%E3%80%90%E3%81%BF%E3%82%93%E3%81%AA%E3%81%AELOGO%E3%80%91/"
                     "%E6%B5%B7.jpg"},
         }) {
        EXPECT_EQ(ThumbnailStore::uriOf(QString::fromUtf8(c.path)), QString::fromLatin1(c.uri))
            << c.path;
    }

    struct RootCase {
        const char* xdg;
        const char* root;
    };
    // Only an absolute cache folder counts; an empty or a relative one falls back to .cache under
    // the home folder.
    for (const RootCase& c : {RootCase{"/var/cache/p", "/var/cache/p/thumbnails"},
                              RootCase{"", "/home/p/.cache/thumbnails"},
                              RootCase{"relative/cache", "/home/p/.cache/thumbnails"}}) {
        EXPECT_EQ(ThumbnailStore::rootFor(c.xdg, "/home/p"), QString::fromLatin1(c.root)) << c.xdg;
    }
}

TEST_F(ThumbnailStoreTest, AnEntryIsAPngNamedByTheUrisMd5WithItsTextsAndPrivateModes)
{
    const ThumbnailStore normal(root(), 128);
    // An edge of 200 is more than normal/ offers, so this store writes to large/. The entry gets
    // that folder's full 256, not 200.
    const ThumbnailStore large(root(), 200);
    const QString picture1 = QStringLiteral("/works/海 1.jpg");
    const QString uri = ThumbnailStore::uriOf(picture1);
    // No such picture exists on disk. The store takes the modification time and the size from its
    // caller, so fixed numbers can be looked for in the texts.
    ASSERT_TRUE(normal.store(picture1, 1600000000, 123456, picture(400, 300)));
    ASSERT_TRUE(large.store(picture1, 1600000000, 123456, picture(400, 300)));

    // The expected name is worked out here from the escaped URI, not from the plain path, whose
    // hash would differ for this name.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex());
    // 400 x 300 fitted into 128 is scaled by 0.32 to 128 x 96, and into 256 by 0.64 to 256 x 192.
    for (const auto& [folder, size] :
         {std::pair{"normal", QSize(128, 96)}, std::pair{"large", QSize(256, 192)}}) {
        const QString entry = root() + '/' + folder + '/' + md5 + ".png";
        ASSERT_TRUE(QFile::exists(entry)) << folder;
        EXPECT_EQ(QImage(entry).size(), size) << folder;
        const auto chunks = chunksOf(entry);
        ASSERT_FALSE(chunks.isEmpty());
        EXPECT_EQ(chunks.first().first, "IHDR");
        const QHash<QByteArray, QByteArray> texts = textsOf(entry);
        EXPECT_EQ(texts.value("Thumb::URI"), uri.toLatin1());
        EXPECT_EQ(texts.value("Thumb::MTime"), "1600000000");
        EXPECT_EQ(texts.value("Thumb::Size"), "123456");
        EXPECT_EQ(modeOf(entry), 0600) << folder;
        EXPECT_EQ(modeOf(root() + '/' + folder), 0700) << folder;
    }
    EXPECT_EQ(modeOf(root()), 0700);
    EXPECT_EQ(QImage(normal.entryPath(picture1)).pixel(5, 5), qRgb(10, 200, 30));
}

TEST_F(ThumbnailStoreTest, OnlyTheCurrentVersionsEntryIsGivenOut)
{
    const ThumbnailStore store(root(), 128);
    const QString sea = QStringLiteral("/works/sea.jpg");
    EXPECT_EQ(store.find(sea, 100).kind, ThumbnailStore::Found::Kind::None);
    // 100 x 50 already fits into 128 and is not enlarged, so the size read back below is the size
    // given here.
    ASSERT_TRUE(store.store(sea, 100, 10, picture(100, 50)));
    const ThumbnailStore::Found found = store.find(sea, 100);
    EXPECT_EQ(found.kind, ThumbnailStore::Found::Kind::Thumbnail);
    EXPECT_EQ(found.image.size(), QSize(100, 50));
    EXPECT_EQ(found.image.pixel(3, 3), qRgb(10, 200, 30));
    EXPECT_EQ(store.find(sea, 101).kind, ThumbnailStore::Found::Kind::None) << "another mtime";

    // An entry under sea's name that was made for another file is not sea's.
    const QString land = QStringLiteral("/works/land.jpg");
    ASSERT_TRUE(store.store(land, 100, 10, picture(100, 50)));
    // QFile::copy does not overwrite, so sea's own entry has to go first. Both entries carry mtime
    // 100, which leaves the URI text as the only ground for refusal.
    ASSERT_TRUE(QFile::remove(store.entryPath(sea)));
    ASSERT_TRUE(QFile::copy(store.entryPath(land), store.entryPath(sea)));
    EXPECT_EQ(store.find(sea, 100).kind, ThumbnailStore::Found::Kind::None) << "another URI";

    // A file manager's larger picture in normal/ breaks the size rule: not used.
    QImage big = picture(300, 300);
    const QString other = QStringLiteral("/works/big.jpg");
    // The store with edge 256 scales 300 x 300 to 256 x 256 in its own folder. The copy in normal/
    // has the right URI and mtime, so only its size can rule it out.
    ASSERT_TRUE(ThumbnailStore(root(), 256).store(other, 5, 1, big));
    ASSERT_TRUE(QFile::copy(ThumbnailStore(root(), 256).entryPath(other), store.entryPath(other)));
    EXPECT_EQ(store.find(other, 5).kind, ThumbnailStore::Found::Kind::None);
}

TEST_F(ThumbnailStoreTest, AFailureIsRecordedForThisProgramAndForThisVersionOnly)
{
    const ThumbnailStore store(root(), 128);
    const QString bad = QStringLiteral("/works/bad.jpg");
    ASSERT_TRUE(store.storeFailure(bad, 7));
    // section() up to -2 drops the last part, the file name, and leaves the folder to compare.
    EXPECT_EQ(store.failurePath(bad).section('/', 0, -2),
              root() + "/fail/" + ThumbnailStore::kFailFolder);
    EXPECT_EQ(textsOf(store.failurePath(bad)).value("Thumb::URI"),
              ThumbnailStore::uriOf(bad).toLatin1());
    EXPECT_EQ(modeOf(store.failurePath(bad)), 0600);
    EXPECT_EQ(modeOf(root() + "/fail"), 0700);
    EXPECT_EQ(store.find(bad, 7).kind, ThumbnailStore::Found::Kind::Failure);
    EXPECT_EQ(store.find(bad, 8).kind, ThumbnailStore::Found::Kind::None) << "a newer file";
    EXPECT_FALSE(QFile::exists(store.entryPath(bad)));
}

TEST_F(ThumbnailStoreTest, AWriteReplacesAnEntryWholeOrLeavesNothingBehind)
{
    const ThumbnailStore store(root(), 128);
    const QString sea = QStringLiteral("/works/sea.jpg");
    // The entry's name depends on the URI alone, so the second store with mtime 2 lands on the
    // same file and must replace the red picture with the blue one.
    ASSERT_TRUE(store.store(sea, 1, 10, picture(64, 64, qRgb(255, 0, 0))));
    ASSERT_TRUE(store.store(sea, 2, 10, picture(64, 64, qRgb(0, 0, 255))));
    EXPECT_EQ(store.find(sea, 2).image.pixel(1, 1), qRgb(0, 0, 255));
    // QDir::Hidden is needed because names that begin with a dot are otherwise left out, and a
    // leftover temporary could go unnoticed.
    EXPECT_EQ(QDir(root() + "/normal").entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(store.entryPath(sea)).fileName()})
        << "no temporary file is left";

    // The entry's name taken by a folder: the rename fails, and its temporary file goes too.
    const QString land = QStringLiteral("/works/land.jpg");
    // A file cannot be renamed over a folder, so the failure comes at the last step, after the
    // temporary was written. The listing below asks for files only and so does not show this
    // folder.
    ASSERT_TRUE(QDir().mkpath(store.entryPath(land)));
    EXPECT_FALSE(store.store(land, 1, 10, picture(64, 64)));
    EXPECT_EQ(QDir(root() + "/normal").entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(store.entryPath(sea)).fileName()});
}

// What a killed run left in a folder of the store goes with the first write of the next run
// there: the temporaries of ended writers, under this scheme and under the store's name of old;
// a young one of old, whose writer may still run, stays.
TEST_F(ThumbnailStoreTest, TheFirstWriteSweepsTheTemporariesOfKilledRuns)
{
    const ThumbnailStore store(root(), 128);
    ASSERT_TRUE(QDir().mkpath(root() + "/normal"));
    // Yields a process id whose process has ended. waitpid must reap it, since a zombie still
    // counts as existing, and _exit keeps the child from running the parent's exit handlers.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    struct Leftover {
        QByteArray name;
        time_t age;
        bool removed;
    };
    // The first one has age 0, so only its ended writer can be the reason to remove it. The names
    // of old are told apart by age: three hours goes, one minute stays.
    const std::vector<Leftover> leftovers = {
        {platform::temporaries::nameFor(ended, platform::writer_mark::thisMachine()), 0, true},
        {".gallerio-Ab12Cd.png", 3 * 3600, true},
        {".gallerio-Ef34Gh.png", 60, false},
    };
    QStringList expected{QFileInfo(store.entryPath("/works/sea.jpg")).fileName()};
    for (const Leftover& l : leftovers) {
        const QString file = root() + "/normal/" + QFile::decodeName(l.name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("half a png");
        out.close();
        // Set after the file is closed, because writing would move the modification time back to
        // now.
        const timespec when[2] = {{::time(nullptr) - l.age, 0}, {::time(nullptr) - l.age, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), when, 0);
        if (!l.removed)
            expected << QFile::decodeName(l.name);
    }
    ASSERT_TRUE(store.store("/works/sea.jpg", 1, 10, picture(64, 64)));
    QStringList left = QDir(root() + "/normal").entryList(QDir::Files | QDir::Hidden);
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(ThumbnailStoreTest, APhotographsEntryIsKeptStoredADrawingsCompressedBothReadTheSame)
{
    // A photograph's tile barely shrinks and is kept stored, which reads several times as fast;
    // a drawing's shrinks to a fraction and stays compressed. Either way the pixels come back.
    QImage drawing = picture(128, 96, qRgb(250, 240, 200));
    for (int y = 20; y < 70; ++y) {
        for (int x = 30; x < 90; ++x)
            drawing.setPixel(x, y, qRgb(0, 90, 220));
    }
    struct Case {
        const char* name;
        QImage image;
        bool stored;
    };
    const ThumbnailStore store(root(), 128);
    // Six noise bits add 0 to 63 to two of the colours of each pixel, which leaves compression
    // little to gain. The drawing is one flat rectangle on a flat ground.
    for (const Case& c : {Case{"photograph", imaging_test::detailedPicture(128, 96, 3, 6), true},
                          Case{"drawing", drawing, false}}) {
        const QString path = QStringLiteral("/works/%1.jpg").arg(c.name);
        ASSERT_TRUE(store.store(path, 7, 1, c.image)) << c.name;
        // A PNG may spread its pixel data over several IDAT chunks, so their sizes are summed.
        qsizetype pixels = 0;
        for (const auto& [type, body] : chunksOf(store.entryPath(path))) {
            if (type == "IDAT")
                pixels += body.size();
        }
        // This is 36864 bytes of bare RGB. Stored data is larger, since each row adds a filter
        // byte and the stream its own framing; the drawing must stay below a quarter, 9216 bytes.
        const qsizetype raw = 128 * 96 * 3;
        if (c.stored)
            EXPECT_GT(pixels, raw) << c.name;
        else
            EXPECT_LT(pixels, raw / 4) << c.name;
        const ThumbnailStore::Found found = store.find(path, 7);
        ASSERT_EQ(found.kind, ThumbnailStore::Found::Kind::Thumbnail) << c.name;
        EXPECT_EQ(found.image, c.image.convertToFormat(QImage::Format_RGB32)) << c.name;
        EXPECT_EQ(textsOf(store.entryPath(path)).value("Thumb::MTime"), "7") << c.name;
    }
}

namespace
{

// Most significant byte first, as PNG wants its numbers: 13 becomes 00 00 00 0d. The explicit
// count of 4 keeps the zero bytes.
QByteArray be(std::uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// A negative length means the body's real size. Any other value is written in its place while the
// body stays as it is, which makes a chunk that lies about its length.
QByteArray chunk(const QByteArray& type, const QByteArray& body, qint64 length = -1)
{
    // The checksum libpng checks before it reads on.
    std::uint32_t crc = 0xFFFFFFFFu;
    // The checksum covers type and body but not the length, so a chunk with a false length still
    // carries a matching checksum.
    for (const char b : type + body) {
        crc ^= std::uint8_t(b);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return be(std::uint32_t(length < 0 ? body.size() : length)) + type + body + be(~crc);
}

QByteArray header(std::uint32_t w, std::uint32_t h)
{
    QByteArray body;
    for (const std::uint32_t v : {w, h})
        body += be(v);
    // The count of 5 is needed because the literal holds NUL bytes. With the two 4 byte sizes it
    // makes the 13 byte body an IHDR must have.
    return chunk("IHDR", body + QByteArray("\x08\x02\x00\x00\x00", 5));
}

// Peak memory, in MiB, that run() adds in a child process.
long peakGrowthMiB(const std::function<void()>& run)
{
    // The peak is a high-water mark that never falls, so every measurement gets a process of its
    // own. An early exit in run() also ends only the child.
    int pipe[2];
    if (::pipe(pipe) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        struct rusage before {
        }, after{};
        ::getrusage(RUSAGE_SELF, &before);
        run();
        ::getrusage(RUSAGE_SELF, &after);
        // Linux counts ru_maxrss in KiB, so a growth of 65536 becomes 64.
        const long grown = (after.ru_maxrss - before.ru_maxrss) / 1024;
        [[maybe_unused]] const auto n = ::write(pipe[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(pipe[1]);
    long grown = -1;
    // The parent has closed its own write end, so a child that ends without writing makes this
    // read return 0 instead of blocking, and the result is -1.
    if (::read(pipe[0], &grown, sizeof grown) != sizeof grown)
        grown = -1;
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return grown;
}

} // namespace

TEST_F(ThumbnailStoreTest, ADamagedEntryIsRefusedBeforeAnyDecoderTakesMemoryForIt)
{
    const ThumbnailStore store(root(), 128);
    const QString sea = QStringLiteral("/works/sea.jpg");
    ASSERT_TRUE(store.store(sea, 5, 10, picture(64, 64)));
    QFile good(store.entryPath(sea));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    good.close();
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // The counts include the NUL behind the keyword: 10 + 1 for the URI, 12 + 1 + 1 for the time.
    // The "5" is a literal of its own because \05 would be read as one octal escape.
    const QByteArray texts =
        chunk("tEXt", QByteArray("Thumb::URI\0", 11) + ThumbnailStore::uriOf(sea).toLatin1()) +
        chunk("tEXt", QByteArray("Thumb::MTime\0"
                                 "5",
                                 14));
    const QByteArray pixels = chunk("IDAT", QByteArray(20, 'x'));
    const QByteArray end = chunk("IEND", {});
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The handmade cases carry the right URI and mtime, so a refusal must come from the damage. At
    // four bytes a pixel, 30000 x 30000 would take 3.6 GB, far over the limit below. Cutting 20
    // bytes removes the 12 byte IEND and the last 8 bytes of the chunk before it.
    const Case cases[] = {
        // The fuzzer's find: a text chunk that says it holds 2 GB, in an entry of 150 bytes.
        {"a chunk runs past the end",
         signature + header(64, 64) + texts + chunk("tEXt", "abc", 0x7fff0000) + pixels},
        {"a header above the store's size",
         signature + header(30000, 30000) + texts + pixels + end},
        {"an entry cut short", whole.left(whole.size() - 20)},
        {"no header chunk first", signature + texts + header(64, 64) + pixels + end},
        {"no pixels", signature + header(64, 64) + texts + end},
    };
    for (const Case& c : cases) {
        QFile entry(store.entryPath(sea));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(entry.write(c.bytes), c.bytes.size());
        entry.close();
        const long grown = peakGrowthMiB([&] {
            // A failed expectation in the child would not reach the parent's results. Leaving
            // before the pipe is written turns into -1 there, and the check for 0 or more reports
            // it.
            if (store.find(sea, 5).kind != ThumbnailStore::Found::Kind::None)
                ::_exit(1);
        });
        EXPECT_GE(grown, 0) << c.name << ": the entry was given out";
        EXPECT_LT(grown, 64) << c.name;
    }
    // The good entry still reads.
    QFile entry(store.entryPath(sea));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(whole);
    entry.close();
    // The finds above ran in children, so this is the first one in this process. It shows that the
    // undamaged bytes are accepted under the same name and mtime.
    EXPECT_EQ(store.find(sea, 5).kind, ThumbnailStore::Found::Kind::Thumbnail);
}
