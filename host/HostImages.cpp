/*
 * Draws the host's small icons in code, so no image files are needed. The constructor passes each
 * drawing function to draw, which supplies a prepared 16 by 16 painter and returns the icon; the
 * icon joins m_list, and most of the indexes are kept by name in m_indexes.
 */
#include "HostImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

QIcon draw(const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    // The painter has to let go of the pixmap before the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

void folder(QPainter &p, bool open)
{
    p.setPen(QPen(QColor(0x9A, 0x6B, 0x00), 1));
    p.setBrush(QColor(0xF2, 0xC4, 0x4E));
    // The half coordinates keep lines sharp under antialiasing: a pen 1 wide centred on 1.5 covers
    // exactly the pixel from 1 to 2.
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    if (open) {
        QPainterPath lid;
        lid.moveTo(3.5, 7.5);
        lid.lineTo(15.5, 7.5);
        lid.lineTo(13.5, 13.5);
        lid.lineTo(1.5, 13.5);
        lid.closeSubpath();
        p.setBrush(QColor(0xFB, 0xDF, 0x8A));
        p.drawPath(lid);
    }
}

void document(QPainter &p)
{
    p.setPen(QPen(QColor(0x40, 0x50, 0x70), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setPen(QPen(QColor(0x70, 0x88, 0xB0), 1));
    // Gives y = 5, 8 and 11, three lines of text on the page.
    for (int y = 5; y <= 11; y += 3)
        p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
}

void box(QPainter &p, bool ticked)
{
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (ticked) {
        p.setPen(QPen(QColor(0x10, 0x70, 0x20), 2));
        p.drawLine(QPointF(4.5, 8), QPointF(7, 10.5));
        p.drawLine(QPointF(7, 10.5), QPointF(11.5, 5));
    }
}

void state(QPainter &p)
{
    p.setPen(QPen(QColor(0x20, 0x60, 0xA0), 1));
    p.setBrush(QColor(0x60, 0xA0, 0xE0));
    p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
}

void lock(QPainter &p)
{
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse. It ends
    // at mid-height, y = 1.5 + 9 / 2 = 6, where the two straight legs begin; the body drawn last
    // covers their lower ends.
    p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
    p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
    p.setPen(QPen(QColor(0x8A, 0x6A, 0x00), 1));
    p.setBrush(QColor(0xE0, 0xB0, 0x30));
    p.drawRect(QRectF(2.5, 7.5, 11, 7));
}

void building(QPainter &p)
{
    p.setPen(QPen(QColor(0x60, 0x30, 0x20), 1));
    p.setBrush(QColor(0xD8, 0x70, 0x50));
    QPainterPath roof;
    roof.moveTo(1, 6);
    roof.lineTo(8, 1);
    roof.lineTo(15, 6);
    roof.closeSubpath();
    p.drawPath(roof);
    p.setBrush(QColor(0xF4, 0xE8, 0xD0));
    p.drawRect(QRectF(2.5, 6.5, 11, 8));
    p.setBrush(QColor(0x60, 0x30, 0x20));
    // Gives x = 4, 7 and 10, three openings in the wall.
    for (int x = 4; x <= 11; x += 3)
        p.drawRect(QRectF(x, 8.5, 1.5, 4));
}

void person(QPainter &p)
{
    p.setPen(QPen(QColor(0x20, 0x50, 0x30), 1));
    p.setBrush(QColor(0x50, 0xA0, 0x60));
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath body;
    body.moveTo(2, 15);
    // With both control points at y = 8 the curve peaks at 9.75, so the shoulders stay below the
    // head, which ends at 7.5.
    body.cubicTo(2, 8, 14, 8, 14, 15);
    body.closeSubpath();
    p.drawPath(body);
}

} // namespace

// The order of the add calls fixes the order of the list. The open folder and the empty box get no
// name: each is added directly after its named partner, and its index is not kept.
HostImages::HostImages()
{
    m_indexes.insert(QStringLiteral("Folder"), m_list.add(draw([](QPainter &p) { folder(p, false); })));
    m_list.add(draw([](QPainter &p) { folder(p, true); }));
    m_indexes.insert(QStringLiteral("Item"), m_list.add(draw(document)));
    m_indexes.insert(QStringLiteral("State"), m_list.add(draw(state)));
    m_indexes.insert(QStringLiteral("Selected"), m_list.add(draw([](QPainter &p) { box(p, true); })));
    m_list.add(draw([](QPainter &p) { box(p, false); }));
    m_indexes.insert(QStringLiteral("Lock"), m_list.add(draw(lock)));
    m_indexes.insert(QStringLiteral("Inc"), m_list.add(draw(building)));
    m_indexes.insert(QStringLiteral("Logon"), m_list.add(draw(person)));
}
