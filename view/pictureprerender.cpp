// quizmint_prerender OUTPUT_FOLDER [--icon ART]... FORM.ui...: a build step. Finds every
// designed picture in the window designs (a view::Picture with its geometry and its "art"),
// draws each artwork once at each size it is given, exactly as a picture draws it, likewise
// each icon's art at the icon sizes, and writes the pixels with OUTPUT_FOLDER/prerendered.qrc,
// which lists them under :/prerendered/ for the client.

#include "pictureart.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

// In the order first asked for, each once.
class Wanted {
public:
    void insert(const QString& art, QSize size)
    {
        if (std::find(m_list.begin(), m_list.end(), std::pair(art, size)) == m_list.end())
            m_list.emplace_back(art, size);
    }
    const std::vector<std::pair<QString, QSize>>& list() const { return m_list; }

private:
    std::vector<std::pair<QString, QSize>> m_list;
};

// A <property name="..."> element's first child's text, the reader left past the property.
struct Property {
    QString name;
    std::optional<QSize> size; // a rect's width and height
    QString string;
};

Property readProperty(QXmlStreamReader& xml)
{
    Property property;
    property.name = xml.attributes().value(QLatin1String("name")).toString();
    int width = -1;
    int height = -1;
    int depth = 1;
    QString current;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            current = xml.name().toString();
        } else if (xml.isEndElement()) {
            --depth;
            current.clear();
        } else if (xml.isCharacters()) {
            const QString text = xml.text().toString().trimmed();
            if (current == u"width")
                width = text.toInt();
            else if (current == u"height")
                height = text.toInt();
            else if (current == u"string")
                property.string = text;
        }
    }
    if (width >= 0 && height >= 0)
        property.size = QSize(width, height);
    return property;
}

// The pictures of one window design: the art and the designed size of each.
bool readDesign(const QString& path, Wanted& wanted)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    QXmlStreamReader xml(&file);
    // Each open <widget>: whether it is a picture, and what its own properties said so far.
    struct Open {
        bool picture = false;
        QSize size;
        QString art;
    };
    std::vector<Open> widgets;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"widget") {
            widgets.push_back(
                Open{xml.attributes().value(QLatin1String("class")) == u"view::Picture", {}, {}});
        } else if (xml.isStartElement() && xml.name() == u"property" && !widgets.empty()) {
            const Property property = readProperty(xml);
            if (property.name == u"geometry" && property.size)
                widgets.back().size = *property.size;
            else if (property.name == u"art")
                widgets.back().art = property.string;
        } else if (xml.isEndElement() && xml.name() == u"widget" && !widgets.empty()) {
            const Open widget = widgets.back();
            widgets.pop_back();
            if (widget.picture && !widget.art.isEmpty() && !widget.size.isEmpty())
                wanted.insert(widget.art, widget.size);
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(xml.errorString()));
        return false;
    }
    return true;
}

bool write(const QDir& out, const QString& art, QSize size, QString& qrc)
{
    const QString alias = view::prerenderedPath(art, size);
    if (alias.isEmpty()) {
        std::fprintf(stderr, "%s: not shipped artwork, left to be drawn at run time\n",
                     qPrintable(art));
        return true;
    }
    const QImage image = view::rasteriseArt(art, size, 1);
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot be drawn\n", qPrintable(art));
        return false;
    }
    // As the client draws them: premultiplied ARGB, one 32-bit word of this machine a pixel.
    const QImage bytes = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QString fileName = alias.mid(2); // "prerendered/NAME.svg/WxH"
    fileName.replace(u'/', u'_');
    QSaveFile file(out.filePath(fileName));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    for (int y = 0; y < bytes.height(); ++y)
        file.write(reinterpret_cast<const char*>(bytes.constScanLine(y)), bytes.width() * 4);
    if (!file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    qrc += QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(alias.mid(2), fileName);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // No display at build time: drawn off screen, by the same raster engine as on screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quizmint_prerender OUTPUT_FOLDER [--icon ART]... FORM.ui...\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(args[1]));
        return 1;
    }
    Wanted wanted;
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (args[i] == u"--icon" && i + 1 < args.size()) {
            ++i;
            for (const int side : view::artIconSizes)
                wanted.insert(args[i], QSize(side, side));
        } else if (!readDesign(args[i], wanted)) {
            return 1;
        }
    }
    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource>\n");
    for (const auto& [art, size] : wanted.list())
        if (!write(out, art, size, qrc))
            return 1;
    // The order of this machine's bytes in a word, so that a client built for another one
    // (made on this one) leaves the drawings unread.
    {
        QSaveFile order(out.filePath(view::kPrerenderedByteOrderName));
        const quint32 word = view::kPrerenderedByteOrderWord;
        if (!order.open(QIODevice::WriteOnly) ||
            order.write(reinterpret_cast<const char*>(&word), sizeof word) != sizeof word ||
            !order.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(order.fileName()));
            return 1;
        }
        qrc += QStringLiteral("<file>%1</file>\n").arg(view::kPrerenderedByteOrderName);
    }
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    QSaveFile list(out.filePath(QStringLiteral("prerendered.qrc")));
    if (!list.open(QIODevice::WriteOnly) || list.write(qrc.toUtf8()) < 0 || !list.commit()) {
        std::fprintf(stderr, "cannot write the resource list\n");
        return 1;
    }
    return 0;
}
