// What Qt itself takes for the least a Qt program must do with a text: start
// the offscreen platform and lay the text's paragraphs out in lines of a
// width, in one face at one pixel size. With --draw it also draws those
// lines, on this thread, onto a white picture and writes it as PNG with
// QImage. bench/command/run times it beside parvenor-render and the peers: no
// program built on Qt's text layout starts and wraps a text faster than the
// first, whatever it does after.
//
//     parvenor_qtfloor [--draw OUTPUT] FAMILY PIXELS WIDTH FILE...

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Options
{
    QString output; // empty: lay out only
    QString family;
    int pixels = 0;
    int width = 0;
    QStringList files;
};

bool parse(const QStringList &arguments, Options *options)
{
    qsizetype at = 1;
    if (at + 1 < arguments.size() && arguments[at] == u"--draw") {
        options->output = arguments[at + 1];
        at += 2;
    }
    if (arguments.size() - at < 4)
        return false;
    bool pixelsOk = false;
    bool widthOk = false;
    options->family = arguments[at];
    options->pixels = arguments[at + 1].toInt(&pixelsOk);
    options->width = arguments[at + 2].toInt(&widthOk);
    options->files = arguments.mid(at + 3);
    return pixelsOk && widthOk && options->pixels > 0 && options->width > 0;
}

using Layouts = std::vector<std::unique_ptr<QTextLayout>>;

// Each paragraph of the file laid out in lines of the width; none when the
// file cannot be read.
bool layOut(const QString &fileName, const QFont &font, int width, Layouts *layouts)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QStringView paragraph : QStringView(text).tokenize(u'\n')) {
        auto layout = std::make_unique<QTextLayout>(paragraph.toString(), font);
        layout->beginLayout();
        qreal y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        layouts->push_back(std::move(layout));
    }
    return true;
}

bool drawAndWrite(const Layouts &layouts, int width, const QString &output)
{
    qreal height = 0;
    for (const auto &layout : layouts)
        height += layout->boundingRect().height();
    QImage picture(width, std::max(1, qCeil(height)), QImage::Format_RGB32);
    if (picture.isNull())
        return false;
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    qreal y = 0;
    for (const auto &layout : layouts) {
        layout->draw(&painter, QPointF(0, y));
        y += layout->boundingRect().height();
    }
    painter.end();
    return picture.save(output, "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Options options;
    if (!parse(QGuiApplication::arguments(), &options)) {
        std::fputs("usage: parvenor_qtfloor [--draw OUTPUT] FAMILY PIXELS WIDTH FILE...\n", stderr);
        return 2;
    }
    QFont font(options.family);
    font.setPixelSize(options.pixels);
    for (const QString &fileName : options.files) {
        Layouts layouts;
        if (!layOut(fileName, font, options.width, &layouts)) {
            std::fprintf(stderr, "parvenor_qtfloor: cannot read %s\n", qPrintable(fileName));
            return 1;
        }
        if (!options.output.isEmpty() && !drawAndWrite(layouts, options.width, options.output)) {
            std::fprintf(stderr, "parvenor_qtfloor: cannot write %s\n", qPrintable(options.output));
            return 1;
        }
    }
    return 0;
}
