// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>

namespace platform
{

// A picture stretched to the whole widget without keeping its proportions; without a picture
// the parent's background shows.
class StretchImage : public QWidget
{
    Q_OBJECT
public:
    explicit StretchImage(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    void clear() { setPicture(QImage()); }
    const QImage& picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

} // namespace platform
