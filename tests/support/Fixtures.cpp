// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Fixtures.h"

#include "portable/LittleEndian.h"
#include "portable/TextCodec.h"

#include <QCalendarWidget>
#include <QDate>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>
#include <iconv.h>

namespace testing_support
{

// Makes and reads the raw data tests compare with: encoded text, little-endian fields, a patterned
// picture and the output of a finished program. iconvEncode uses iconv, while sjis and the field
// readers go through the portable code. A failed conversion or an offset out of range is reported
// as a test failure, yet the helper still returns, so the test runs on.
QByteArray iconvEncode(const QString& text, const char* charset)
{
    const iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv knows no " << charset;
        return {};
    }
    QByteArray in = text.toUtf8();
    // Room for four bytes per UTF-8 byte, plus 16 for escape sequences, as the conversion is not
    // retried with a larger buffer.
    QByteArray out(in.size() * 4 + 16, '\0');
    char* ip = in.data();
    size_t il = size_t(in.size());
    char* op = out.data();
    size_t ol = size_t(out.size());
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv(cd, nullptr, nullptr, &op, &ol); // back to ASCII at the end (ISO-2022-JP)
    iconv_close(cd);
    EXPECT_NE(rc, size_t(-1)) << charset;
    // ol is the room left over: one kana in ISO-2022-JP has 28 bytes of room, leaves 20 and keeps
    // 8.
    out.truncate(out.size() - qsizetype(ol));
    return out;
}

QByteArray sjis(const QString& text)
{
    return portable::encodeCp932(text);
}

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, bool merged)
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (merged)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    ProgramRun r;
    // Also false when the program never started; code stays -1 and any output is dropped.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray sjisPage(const QString& body)
{
    return sjis(QStringLiteral("<meta charset=\"Shift_JIS\">\n<p>%1</p>\n").arg(body));
}

std::uint32_t le32(const QByteArray& bytes, int at)
{
    if (at < 0 || at + 4 > bytes.size()) {
        ADD_FAILURE() << "four bytes at " << at << " of " << bytes.size();
        return 0;
    }
    return portable::getLe32(bytes.constData() + at);
}

std::uint16_t le16(const QByteArray& bytes, int at)
{
    if (at < 0 || at + 2 > bytes.size()) {
        ADD_FAILURE() << "two bytes at " << at << " of " << bytes.size();
        return 0;
    }
    return portable::getLe16(bytes.constData() + at);
}

QImage patterned(QSize size, qreal devicePixelRatio)
{
    QImage image(size, QImage::Format_RGB32);
    // Pixel (3, 2) gets 3, 2 and 47. The pattern repeats every 256 pixels each way.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF));
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QColor windowColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window);
}

void calendarClick(QCalendarWidget& calendar, const QDate& day)
{
    calendar.setSelectedDate(day);
    // Setting the date from code does not emit clicked, so it is emitted by hand.
    emit calendar.clicked(day);
}

} // namespace testing_support
