// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixture makers shared by tests of several folders: texts in other encodings, readers of
// little-endian fields, a picture whose every pixel differs from its neighbours, and the pupil's
// click on a day of a calendar.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

class QCalendarWidget;
class QDate;
class QWidget;

namespace testing_support
{

// text in charset, made by iconv itself, independently of the code tested; a text iconv cannot
// convert fails the test that asked for it.
QByteArray iconvEncode(const QString& text, const char* charset);

// text in code page 932, as the program writes it.
QByteArray sjis(const QString& text);

// The little-endian field of bytes at offset at.
std::uint32_t le32(const QByteArray& bytes, int at);
std::uint16_t le16(const QByteArray& bytes, int at);

// A picture whose pixels follow their coordinates, so that any shift or scaling shows.
QImage patterned(QSize size, qreal devicePixelRatio = 1.0);

// The colour a panel fills itself with.
QColor windowColour(const QWidget* widget);

// The pupil clicks day on the calendar: its selection moves, then it reports the click.
void calendarClick(QCalendarWidget& calendar, const QDate& day);

} // namespace testing_support
