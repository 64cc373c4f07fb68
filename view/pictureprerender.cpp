// quizmint_prerender OUTPUT_FOLDER [--icon ART]... [--first FORM.ui] FORM.ui...: a build step.
// Finds every designed picture in the window designs (a view::Picture with its geometry and its
// "art"), draws each artwork once at each size it is given, exactly as a picture draws it,
// likewise each icon's art at the icon sizes, and writes the pixels with
// OUTPUT_FOLDER/prerendered.qrc and prerendered-packed.qrc, which list them under
// :/prerendered/ for the client.
//
// The icons' drawings and those of the --first window (the one the program opens with) are
// listed in the first, to be stored as they are and read in place by the first window. The
// others are in the second, to be packed: until their window first opens, a window the player
// may never open, their pixels stay out of the pages the program's start touches, and then they
// are inflated once. (Packed data of arbitrary lengths beside them would leave the pixels read
// in place unaligned for their words, and so copied after all: two lists, two blocks of data.)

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

// A drawing to make: the art at a size, and whether the first window or the icon shows it.
struct Drawing {
    QString art;
    QSize size;
    bool atStart = false;
};

// In the order first asked for, each once; at start if any asker shows it then.
class Wanted {
public:
    void insert(const QString& art, QSize size, bool atStart)
    {
        const auto same = [&](const Drawing& d) { return d.art == art && d.size == size; };
        if (const auto it = std::find_if(m_list.begin(), m_list.end(), same); it != m_list.end())
            it->atStart = it->atStart || atStart;
        else
            m_list.push_back({art, size, atStart});
    }
    const std::vector<Drawing>& list() const { return m_list; }

private:
    std::vector<Drawing> m_list;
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
bool readDesign(const QString& path, bool first, Wanted& wanted)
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
                wanted.insert(widget.art, widget.size, first);
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(xml.errorString()));
        return false;
    }
    return true;
}

bool write(const QDir& out, const Drawing& drawing, QString& qrc, QString& packed)
{
    const QString& art = drawing.art;
    const QSize size = drawing.size;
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
    (drawing.atStart ? qrc : packed) +=
        QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(alias.mid(2), fileName);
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
        std::fprintf(stderr, "usage: quizmint_prerender OUTPUT_FOLDER [--icon ART]... "
                             "[--first FORM.ui] FORM.ui...\n");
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
                wanted.insert(args[i], QSize(side, side), true);
        } else if (args[i] == u"--first" && i + 1 < args.size()) {
            ++i;
            if (!readDesign(args[i], true, wanted))
                return 1;
        } else if (!readDesign(args[i], false, wanted)) {
            return 1;
        }
    }
    const QString head = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource>\n");
    QString qrc = head;
    QString packed = head;
    for (const Drawing& drawing : wanted.list())
        if (!write(out, drawing, qrc, packed))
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
    for (const auto& [name, list] : {std::pair(QStringLiteral("prerendered.qrc"), qrc),
                                      std::pair(QStringLiteral("prerendered-packed.qrc"), packed)}) {
        QSaveFile file(out.filePath(name));
        const QByteArray text = (list + QStringLiteral("</qresource>\n</RCC>\n")).toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
