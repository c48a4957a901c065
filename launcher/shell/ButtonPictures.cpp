// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/ButtonPictures.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <array>

namespace gallerio
{

namespace
{

// Paints the button pictures in code with QPainter and wraps such drawing in icons that put it off
// until it is needed. buttonPicture prepares a transparent pixmap and composes each picture from
// small shape helpers, which set their own pen and brush on the painter and leave them set.
// drawnIcon hands a drawing function to DrawnIconEngine, which runs it at the first request for
// pixels, keeps one picture per mode and scales copies down for smaller sizes.
void drawFolder(QPainter& p, const QColor& body)
{
    p.setPen(QPen(body.darker(160), 1.2));
    // The tab goes first: it spans y 6 to 12 and the front starts at 9, so the front hides its
    // lower part.
    p.setBrush(body.darker(115));
    p.drawRoundedRect(QRectF(3, 6, 12, 6), 2, 2);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 9, 26, 19), 2.5, 2.5);
}

// Ten corners, 36 degrees apart, alternate between the outer radius and 0.45 of it; an outer
// radius of 7 gives inner corners at 3.15.
void drawStar(QPainter& p, QPointF centre, double outer, const QColor& colour)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? outer : outer * 0.45;
        // y grows downward, so starting at -90 degrees points the first tip up.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawPath(path);
}

// Two mirrored curves run from the bottom tip to the notch and back. With c at (16, 19) and s = 6
// the tip lies at y 24.4 and the notch at 16.6.
void drawHeart(QPainter& p, QPointF c, double s, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(c.x(), c.y() + s * 0.9);
    path.cubicTo(c.x() - s * 1.4, c.y() - s * 0.1, c.x() - s * 0.7, c.y() - s * 1.2, c.x(),
                 c.y() - s * 0.4);
    path.cubicTo(c.x() + s * 0.7, c.y() - s * 1.2, c.x() + s * 1.4, c.y() - s * 0.1, c.x(),
                 c.y() + s * 0.9);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawPath(path);
}

void drawPage(QPainter& p, QRectF r, const QColor& fill)
{
    p.setPen(QPen(QColor(70, 70, 90), 1.2));
    p.setBrush(fill);
    p.drawRect(r);
    p.setPen(QPen(QColor(150, 150, 170), 1));
    // The margins keep the ruled lines off the border: a page from y 3 to 22 gets them at 8, 12
    // and 16, as 20 is no longer below the limit.
    for (double y = r.top() + 5; y < r.bottom() - 2; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void drawGlyph(QPainter& p, const QString& glyph, const QColor& back, const QColor& ink)
{
    p.setPen(QPen(back.darker(150), 1.5));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    QFont f(QStringLiteral("IPAPGothic"));
    // A size in pixels keeps the glyph within the 28-unit plate whatever the screen's resolution;
    // points would vary with it.
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, glyph);
}

} // namespace

QPixmap buttonPicture(ButtonPicture which)
{
    QPixmap pixmap(32, 32);
    // A new pixmap's content is undefined until it is filled, and the corners around the shapes
    // must stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Later calls paint over earlier ones, so each case draws its background first. A new enum
    // value needs a case here, or its picture stays empty.
    switch (which) {
    case ButtonPicture::SharedWorks:
        drawFolder(p, QColor(255, 205, 60));
        drawStar(p, QPointF(16, 19), 7, QColor(70, 130, 255));
        break;
    case ButtonPicture::MyWorks:
        drawFolder(p, QColor(255, 205, 60));
        drawHeart(p, QPointF(16, 19), 6, QColor(240, 80, 110));
        break;
    case ButtonPicture::CopyWorks:
        drawPage(p, QRectF(3, 3, 15, 19), QColor(255, 255, 255));
        drawPage(p, QRectF(13, 10, 15, 19), QColor(230, 245, 255));
        p.setPen(QPen(QColor(30, 160, 60), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 27), QPointF(12, 27));
        p.drawLine(QPointF(9, 24), QPointF(12, 27));
        break;
    case ButtonPicture::Open: {
        p.setPen(QPen(QColor(20, 110, 40), 1.5));
        p.setBrush(QColor(60, 200, 90));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        QPolygonF play;
        play << QPointF(12, 9) << QPointF(24, 16) << QPointF(12, 23);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(play);
        break;
    }
    case ButtonPicture::NewWork:
        drawPage(p, QRectF(5, 3, 19, 25), Qt::white);
        drawStar(p, QPointF(23, 22), 8, QColor(255, 200, 0));
        break;
    case ButtonPicture::Folder:
        drawFolder(p, QColor(120, 190, 255));
        break;
    case ButtonPicture::KanjiMenu:
        drawGlyph(p, QStringLiteral("漢"), QColor(255, 235, 150), QColor(150, 40, 20));
        break;
    case ButtonPicture::HiraganaMenu:
        drawGlyph(p, QStringLiteral("あ"), QColor(200, 240, 200), QColor(20, 110, 40));
        break;
    case ButtonPicture::ScreenSave:
        p.setPen(QPen(QColor(40, 40, 60), 1.5));
        p.setBrush(QColor(90, 100, 130));
        p.drawRoundedRect(QRectF(2, 9, 28, 19), 3, 3);
        p.drawRect(QRectF(10, 5, 10, 5));
        p.setBrush(QColor(170, 220, 255));
        p.drawEllipse(QRectF(10, 12, 12, 12));
        break;
    case ButtonPicture::Notice:
        p.setPen(QPen(QColor(160, 110, 0), 1.5));
        p.setBrush(QColor(255, 215, 0));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(QPen(QColor(60, 40, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 8), QPointF(16, 18));
        // The round cap of the pen set above makes this single point a dot 3.5 wide.
        p.drawPoint(QPointF(16, 24));
        break;
    case ButtonPicture::AppIcon:
        p.setBrush(QColor(0, 0, 128));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        drawStar(p, QPointF(16, 16), 11, QColor(255, 210, 40));
        break;
    }
    return pixmap;
}

namespace
{

// Must match the pixmap size in buttonPicture, because sizes are reported from here before
// anything is drawn.
constexpr QSize kPictureSize(32, 32);

// The drawing function runs at most once per engine, unless it returns a null pixmap. On and off
// states share the same pictures; only the mode selects one.
class DrawnIconEngine : public QIconEngine
{
public:
    explicit DrawnIconEngine(std::function<QPixmap()> draw) : m_draw(std::move(draw)) {}

    // The copy takes the drawing function and the pictures cached so far; QPixmap shares its data,
    // so this costs little.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

    // Known without drawing: a button asks for it while it is laid out, before it is shown.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Pictures are never reported larger than drawn: a request for 48 × 48 gives 32 × 32,
        // while one for 16 × 24 gives 16 × 16.
        if (kPictureSize.width() <= size.width() && kPictureSize.height() <= size.height())
            return kPictureSize;
        return kPictureSize.scaled(size, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {kPictureSize}; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The mode's enum value (0 to 3) is the index, which is why the cache has four places.
        QPixmap& cached = m_cache.at(static_cast<size_t>(mode));
        if (cached.isNull()) {
            // For the normal mode this is the same place as cached, so drawing it fills both;
            // other modes need it as their source.
            QPixmap& normal = m_cache.at(QIcon::Normal);
            if (normal.isNull())
                normal = m_draw();
            if (mode != QIcon::Normal) {
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                cached = QApplication::style()->generatedIconPixmap(mode, normal, &option);
            }
        }
        const QSize wanted = actualSize(size, mode, state);
        if (cached.size() == wanted)
            return cached;
        // The cache keeps the full-size picture and only a copy is scaled, so a small request does
        // not blur a later larger one.
        return cached.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The picture is stretched to rect, so a 48 × 48 area is filled even though pixmap returns
        // 32 × 32.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    std::function<QPixmap()> m_draw;
    // One picture per mode (normal, disabled, active, selected), drawn or derived once.
    std::array<QPixmap, 4> m_cache;
};

} // namespace

QIcon drawnIcon(std::function<QPixmap()> draw)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

} // namespace gallerio
