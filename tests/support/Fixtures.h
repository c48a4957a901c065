// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixture makers shared by tests of several folders: texts in other encodings, readers of
// little-endian fields, a picture whose every pixel differs from its neighbours, and the pupil's
// click on a day of a calendar.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

class QCalendarWidget;
class QDate;
class QWidget;

namespace testing_support
{

// text in charset, made by iconv itself, independently of the code tested; a text iconv cannot
// convert fails the test that asked for it.
QByteArray iconvEncode(const QString& text, const char* charset);

// A program run to its end (at most two minutes): its exit code (-1 when it crashed or did not
// end) and its output; with merged, standard error is in out too.
struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      bool merged = false);

// text in code page 932, as the program writes it.
QByteArray sjis(const QString& text);
// A small page in code page 932 that declares Shift_JIS in a meta charset, with body as its text.
QByteArray sjisPage(const QString& body);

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
