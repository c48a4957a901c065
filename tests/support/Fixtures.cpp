#include "tests/support/Fixtures.h"

#include "platform/TextCodec.h"

#include <QCalendarWidget>
#include <QDate>
#include <QWidget>
#include <gtest/gtest.h>
#include <iconv.h>

namespace testing_support
{

QByteArray iconvEncode(const QString& text, const char* charset)
{
    const iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv knows no " << charset;
        return {};
    }
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    char* ip = in.data();
    size_t il = size_t(in.size());
    char* op = out.data();
    size_t ol = size_t(out.size());
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv(cd, nullptr, nullptr, &op, &ol); // back to ASCII at the end (ISO-2022-JP)
    iconv_close(cd);
    EXPECT_NE(rc, size_t(-1)) << charset;
    out.truncate(out.size() - qsizetype(ol));
    return out;
}

QByteArray sjis(const QString& text)
{
    return platform::encodeCp932(text);
}

std::uint32_t le32(const QByteArray& bytes, int at)
{
    return std::uint32_t(le16(bytes, at)) | std::uint32_t(le16(bytes, at + 2)) << 16;
}

std::uint16_t le16(const QByteArray& bytes, int at)
{
    return static_cast<std::uint16_t>(std::uint8_t(bytes.at(at)) | std::uint8_t(bytes.at(at + 1))
                                                                       << 8);
}

QImage patterned(QSize size, qreal devicePixelRatio)
{
    QImage image(size, QImage::Format_RGB32);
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
    emit calendar.clicked(day);
}

} // namespace testing_support
