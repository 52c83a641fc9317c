// Draws the program's pictures: the banner across the top of the main window
// and the pencil-and-sheet icon, as PNG files at 16 and 256 pixels and as SVG.
//
//     makepictures <folder>
//
// writes banner.jpg, parvenor.png, parvenor-256.png and parvenor.svg into the
// folder. The banner's web address is the home page the program links to.

#include "about/links.h"
#include "app/apptitle.h"

#include <QDir>
#include <QSaveFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

namespace {

// ---- The icon, in a 16-unit square ---------------------------------------

// The sheet: a white page inside a light-blue frame one unit wide, with three
// faint ruled lines.
constexpr QRectF sheetOuter(2, 1, 12, 14);
constexpr QRectF sheetInner(3, 2, 10, 12);
constexpr QColor frameBlue(0x7c, 0xb4, 0xe8);
constexpr QColor paperWhite(0xff, 0xff, 0xff);
constexpr QColor ruleGrey(0xc9, 0xd9, 0xea);
constexpr qreal ruleTops[] = {4.5, 7.0, 9.5};

// The pencil lies along the diagonal, its point at the lower left. Its parts
// are given along its own axis (x from the point, y across it).
constexpr QPointF pencilPoint(1.5, 14.5);
constexpr qreal pencilAngle = -45;   // degrees, clockwise on screen
constexpr qreal pencilLength = 18.0; // up to the far corner of the sheet
constexpr qreal pencilWidth = 3.4;
constexpr qreal coneLength = 3.4;    // bare wood, sharpened
constexpr qreal leadLength = 1.3;    // the graphite at its point
constexpr qreal capLength = 1.8;     // metal end
constexpr QColor bodyLight(0x5e, 0xa0, 0xf2);
constexpr QColor bodyBlue(0x24, 0x66, 0xd6);
constexpr QColor bodyDark(0x17, 0x45, 0x9c);
constexpr QColor wood(0xf0, 0xc8, 0x8c);
constexpr QColor lead(0x33, 0x33, 0x33);
constexpr QColor cap(0x9a, 0xa6, 0xb2);

struct Band { qreal top; qreal bottom; QColor color; };

// The body's three lengthwise bands: light edge, blue middle, dark edge.
constexpr Band bodyBands[] = {
    {-pencilWidth / 2, -pencilWidth / 6, bodyLight},
    {-pencilWidth / 6, pencilWidth / 6, bodyBlue},
    {pencilWidth / 6, pencilWidth / 2, bodyDark},
};

QPolygonF cone(qreal length)
{
    const qreal half = pencilWidth / 2 * length / coneLength;
    return QPolygonF({QPointF(0, 0), QPointF(length, -half), QPointF(length, half)});
}

void drawIcon(QPainter &painter)
{
    painter.fillRect(sheetOuter, frameBlue);
    painter.fillRect(sheetInner, paperWhite);
    for (qreal top : ruleTops)
        painter.fillRect(QRectF(4, top, 8, 0.75), ruleGrey);

    painter.save();
    painter.translate(pencilPoint);
    painter.rotate(pencilAngle);
    painter.setPen(Qt::NoPen);
    for (const Band &band : bodyBands)
        painter.fillRect(QRectF(coneLength, band.top, pencilLength - coneLength - capLength,
                                band.bottom - band.top), band.color);
    painter.fillRect(QRectF(pencilLength - capLength, -pencilWidth / 2, capLength, pencilWidth), cap);
    painter.setBrush(wood);
    painter.drawPolygon(cone(coneLength));
    painter.setBrush(lead);
    painter.drawPolygon(cone(leadLength));
    painter.restore();
}

QImage iconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    drawIcon(painter);
    return image;
}

QString svgRect(const QRectF &r, const QColor &color)
{
    return QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
        .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(color.name());
}

QString svgPolygon(const QPolygonF &polygon, const QColor &color)
{
    QStringList points;
    for (const QPointF &p : polygon)
        points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return QStringLiteral("    <polygon points=\"%1\" fill=\"%2\"/>\n").arg(points.join(u' '), color.name());
}

// The same shapes as drawIcon, as SVG.
QString iconSvg()
{
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 16 16\">\n");
    svg += svgRect(sheetOuter, frameBlue);
    svg += svgRect(sheetInner, paperWhite);
    for (qreal top : ruleTops)
        svg += svgRect(QRectF(4, top, 8, 0.75), ruleGrey);
    svg += QStringLiteral("  <g transform=\"translate(%1 %2) rotate(%3)\">\n")
               .arg(pencilPoint.x()).arg(pencilPoint.y()).arg(pencilAngle);
    for (const Band &band : bodyBands)
        svg += QStringLiteral("  ") + svgRect(QRectF(coneLength, band.top,
                                                    pencilLength - coneLength - capLength,
                                                    band.bottom - band.top), band.color);
    svg += QStringLiteral("  ") + svgRect(QRectF(pencilLength - capLength, -pencilWidth / 2,
                                                capLength, pencilWidth), cap);
    svg += svgPolygon(cone(coneLength), wood);
    svg += svgPolygon(cone(leadLength), lead);
    svg += QStringLiteral("  </g>\n</svg>\n");
    return svg;
}

// ---- The banner, 582 x 65 -------------------------------------------------

constexpr QSize bannerSize(582, 65);
constexpr QColor skyTop(0xe6, 0xf3, 0xfd);
constexpr QColor skyBottom(0xb8, 0xdb, 0xf6);
constexpr QColor skyLine(0x8a, 0xbd, 0xe8);
constexpr QColor nameRed(0xff, 0x45, 0x00);
constexpr QColor noteBlue(0x1a, 0x4f, 0x8a);

// A font of exactly the named installed family, so that the pictures come
// out the same wherever they are made.
QFont installedFont(const QString &family, int pixelSize, int weight)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    if (QFontInfo(font).family() != family) {
        std::fprintf(stderr, "makepictures: font \"%s\" is not installed\n", qPrintable(family));
        std::exit(1);
    }
    return font;
}

// The product's name in orange-red with a white rim, standing on the left.
void drawName(QPainter &painter, int left)
{
    const QFont font = installedFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
    QPainterPath name;
    name.addText(0, 0, font, parvenor::appTitle());
    const QRectF box = name.boundingRect();
    name.translate(left - box.left(), (bannerSize.height() - box.height()) / 2 - box.top());

    painter.setPen(QPen(QColor(0x5a, 0x8c, 0xc0, 90), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(name.translated(1.5, 2));
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(name);
    painter.setPen(Qt::NoPen);
    painter.setBrush(nameRed);
    painter.drawPath(name);
}

// The home page's address and the note that the tool is free, on the right.
void drawNote(QPainter &painter)
{
    const QRect area(300, 8, bannerSize.width() - 300 - 14, bannerSize.height() - 16);
    painter.setPen(noteBlue);
    painter.setFont(installedFont(QStringLiteral("Noto Sans CJK SC"), 16, QFont::Bold));
    painter.drawText(area, Qt::AlignRight | Qt::AlignTop, QStringLiteral("本软件免费提供 欢迎使用"));
    painter.setFont(installedFont(QStringLiteral("DejaVu Sans"), 14, QFont::Normal));
    painter.drawText(area, Qt::AlignRight | Qt::AlignBottom, parvenor::baseAddress(parvenor::Site::Home));
}

QImage bannerImage()
{
    QImage image(bannerSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, bannerSize.height());
    sky.setColorAt(0, skyTop);
    sky.setColorAt(1, skyBottom);
    painter.fillRect(image.rect(), sky);
    painter.fillRect(QRect(0, bannerSize.height() - 1, bannerSize.width(), 1), skyLine);

    // The icon at 48 pixels, then the name beside it.
    painter.save();
    painter.translate(12, (bannerSize.height() - 48) / 2);
    painter.scale(3, 3);
    drawIcon(painter);
    painter.restore();
    drawName(painter, 72);
    drawNote(painter);
    return image;
}

// ---- Writing ---------------------------------------------------------------

void save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

void saveText(const QString &text, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(text.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    save(bannerImage(), folder.filePath(QStringLiteral("banner.jpg")), "JPEG", 92);
    save(iconImage(16), folder.filePath(QStringLiteral("parvenor.png")), "PNG");
    save(iconImage(256), folder.filePath(QStringLiteral("parvenor-256.png")), "PNG");
    saveText(iconSvg(), folder.filePath(QStringLiteral("parvenor.svg")));
    return 0;
}
