/*
 * Fills an image list with small drawn icons so that the indexes the host gives out by name lead
 * to the right pictures. A map from index to drawing function is built first; a loop then adds a
 * 16 by 16 pixmap for each index from 0 to the highest, running the drawing where there is one.
 * The list should be empty on entry, since the pictures have to land at exactly those positions.
 */
#pragma once

#include "module/UserForms.h"
#include "platform/widgets/ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

/// Drawn images at the host's indexes, so screenshots show folders, check boxes and locks
/// instead of the test host's plain colour squares.
inline void fillScreenshotImages(ImageList &images, const THostServices &host)
{
    using Draw = std::function<void(QPainter &)>;
    // Returns a drawing function instead of drawing; open is captured by value because the
    // function runs later, in the loop at the end.
    const auto folder = [](bool open) {
        return [open](QPainter &p) {
            p.setPen(QColor(0x9A, 0x7B, 0x1E));
            p.setBrush(QColor(0xF2, 0xC9, 0x4C));
            p.drawRect(1, 3, 6, 2);
            if (open)
                p.drawPolygon(QPolygon({QPoint(1, 5), QPoint(12, 5), QPoint(14, 13), QPoint(3, 13)}));
            else
                p.drawRect(1, 5, 13, 8);
        };
    };
    const auto box = [](bool ticked) {
        return [ticked](QPainter &p) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(Qt::white);
            p.drawRect(2, 2, 11, 11);
            if (ticked) {
                p.setPen(QPen(QColor(0x10, 0x60, 0x10), 2));
                p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
            }
        };
    };
    std::map<int, Draw> draw;
    const int folderIndex = host.GetImageIndex(QStringLiteral("Folder"));
    const int selectedIndex = host.GetImageIndex(QStringLiteral("Selected"));
    // Folder and Selected each cover two images, at the index given and the one after it: closed
    // then open, ticked then empty.
    draw[folderIndex] = folder(false);
    draw[folderIndex + 1] = folder(true);
    draw[selectedIndex] = box(true);
    draw[selectedIndex + 1] = box(false);
    draw[host.GetImageIndex(QStringLiteral("Item"))] = [](QPainter &p) {
        p.setPen(QColor(0x50, 0x60, 0x80));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 9, 13);
        for (int y = 4; y <= 10; y += 3)
            p.drawLine(5, y, 10, y);
    };
    draw[host.GetImageIndex(QStringLiteral("State"))] = [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC0, 0x30, 0x30));
        p.drawPolygon(QPolygon({QPoint(4, 3), QPoint(12, 8), QPoint(4, 13)}));
    };
    draw[host.GetImageIndex(QStringLiteral("Lock"))] = [](QPainter &p) {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. The body
        // drawn next covers its ends.
        p.drawArc(4, 1, 8, 10, 0, 180 * 16);
        p.setPen(QColor(0x80, 0x60, 0x10));
        p.setBrush(QColor(0xE0, 0xB0, 0x30));
        p.drawRect(2, 6, 12, 8);
    };
    draw[host.GetImageIndex(QStringLiteral("Inc"))] = [](QPainter &p) {
        p.setPen(QColor(0x30, 0x40, 0x70));
        p.setBrush(QColor(0xB0, 0xC4, 0xE8));
        p.drawRect(2, 4, 12, 10);
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(8, 0), QPoint(15, 4)}));
        for (int x = 4; x <= 10; x += 3)
            p.drawLine(x, 6, x, 13);
    };
    // The map is sorted, so its last key is the highest index. With keys 2 and 5 alone, six
    // pixmaps would be added, and 0, 1, 3 and 4 would stay transparent to keep the others in
    // place.
    const int count = draw.rbegin()->first + 1;
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        if (auto it = draw.find(i); it != draw.end()) {
            // The painter ends with this block, before the pixmap is made into an icon.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            it->second(painter);
        }
        images.add(QIcon(pixmap));
    }
}
