// Reads one Qt Designer form and writes a class that adds each of its named controls to a
// common::Form, with the captions and initial states the form holds. The logic reaches its
// controls through the class's members, so a name the form lacks does not compile, and the
// form is the one source of the designed texts.
//
// formgen FORM.ui CLASS HEADER SOURCE [--component NAME]...
//
// A component (a timer) has no widget in the form; it is added with its default state.
// Widgets marked with the dynamic property "decoration" (artwork the logic never reaches) and
// a main window's central widget are left out.

#include "common/cp1252.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns a form into C++ in two steps: Reader walks the XML once and flattens the widget tree into
// a list of these records, a parent ahead of its children, and write prints the list as a header
// and a source. The first record must be the root. An unset optional means the form did not state
// the value; writeState emits a setter only where a stated value needs one. A record with an
// emptied name stays in the list so that indexes hold, but write leaves it out. Failures are
// thrown and end in main.
struct Control {
    std::string name;
    QString widgetClass;
    bool root = false;
    std::optional<std::string> caption;
    std::optional<std::string> text;
    std::optional<std::string> hint;
    std::optional<bool> visible;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::vector<std::string> items;
    std::optional<int> itemIndex;
    // A tab page's title: its caption, and an item of its tab widget.
    std::optional<std::string> pageTitle;
};

class FormError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The logic holds text as bytes of the Western code page, so é becomes the single byte E9.
std::string bytes(const QString& text)
{
    return common::encodeCp1252(text.toStdU32String());
}

// Reads the value element of a <property> or <attribute>; the reader ends on its end tag.
struct Value {
    QString kind;
    QString text;
};

// The first child element names the kind. Simple kinds keep their text; another, such as rect, is
// skipped and leaves the text empty. Each child is consumed to its end tag, or the caller's loop
// would go on in the wrong place.
Value readValue(QXmlStreamReader& xml)
{
    Value value;
    while (xml.readNextStartElement()) {
        if (value.kind.isEmpty()) {
            value.kind = xml.name().toString();
            if (value.kind == u"string" || value.kind == u"bool" || value.kind == u"number" ||
                value.kind == u"enum" || value.kind == u"set" || value.kind == u"cstring")
                value.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    return value;
}

// Accepts exactly true or false in a bool element, so a 1 or an empty text throws instead of
// counting as false.
bool boolValue(const Value& value, const QString& what)
{
    if (value.kind != u"bool" || (value.text != u"true" && value.text != u"false"))
        throw FormError("expected true or false for " + what.toStdString());
    return value.text == u"true";
}

int numberValue(const Value& value, const QString& what)
{
    bool ok = false;
    const int number = value.text.toInt(&ok);
    if (value.kind != u"number" || !ok)
        throw FormError("expected a number for " + what.toStdString());
    return number;
}

QString attribute(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

bool holdsText(const QString& widgetClass)
{
    // A line edit's text property is its content; for other classes it is a caption.
    return widgetClass == u"QLineEdit";
}

// Good for one read: read moves the list out. The XML reader is only referred to and has to
// outlive this object.
class Reader {
public:
    explicit Reader(QXmlStreamReader& xml) : m_xml(xml) {}

    std::vector<Control> read()
    {
        if (!m_xml.readNextStartElement() || m_xml.name() != u"ui")
            throw FormError("not a Designer form");
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"widget")
                readWidget(nullptr, true);
            else if (m_xml.name() == u"action")
                readAction();
            else
                m_xml.skipCurrentElement();
        }
        // Malformed XML makes readNextStartElement return false, so the loops at every depth end
        // and the error is picked up here.
        if (m_xml.hasError())
            throw FormError(m_xml.errorString().toStdString());
        // write takes the first record as the root, so an action placed ahead of the widget is
        // refused too.
        if (m_controls.empty() || !m_controls.front().root)
            throw FormError("no top-level widget");
        return std::move(m_controls);
    }

private:
    // Reads a <widget> and what it holds; returns the index of its control.
    std::size_t readWidget(const Control* parent, bool root)
    {
        Control control;
        control.name = bytes(attribute(m_xml, "name"));
        control.widgetClass = attribute(m_xml, "class");
        control.root = root;
        if (control.name.empty())
            throw FormError("a widget without a name");
        // True for a plain QWidget directly under a QMainWindow root, the central widget. One
        // nested deeper is an ordinary control.
        const bool structural = parent && parent->root && parent->widgetClass == u"QMainWindow" &&
                                control.widgetClass == u"QWidget";
        bool decoration = structural;

        // An index, not a reference: reading children pushes further records, and the vector may
        // then move them all.
        const std::size_t index = m_controls.size();
        m_controls.push_back(control);
        while (m_xml.readNextStartElement()) {
            const auto element = m_xml.name();
            if (element == u"property") {
                const QString name = attribute(m_xml, "name");
                const bool dynamic = attribute(m_xml, "stdset") == u"0";
                const Value value = readValue(m_xml);
                if (dynamic) {
                    if (name == u"decoration")
                        decoration = boolValue(value, name);
                } else {
                    property(m_controls[index], name, value);
                }
            } else if (element == u"attribute") {
                const QString name = attribute(m_xml, "name");
                const Value value = readValue(m_xml);
                if (name == u"title" && value.kind == u"string")
                    m_controls[index].pageTitle = bytes(value.text);
            } else if (element == u"item") {
                m_controls[index].items.push_back(readItem());
            } else if (element == u"action") {
                readAction();
            } else if (element == u"widget") {
                // A copy, since the child's push_back can move the records and the test below
                // still needs the class.
                const Control parentCopy = m_controls[index];
                const std::size_t child = readWidget(&parentCopy, false);
                // The page's title is known only once the page has been read. Pages titled A and B
                // make the tab widget's items A and B, so a currentIndex of 1 means B.
                if (parentCopy.widgetClass == u"QTabWidget" && m_controls[child].pageTitle) {
                    m_controls[child].caption = m_controls[child].pageTitle;
                    m_controls[index].items.push_back(*m_controls[child].pageTitle);
                }
            } else {
                // Other elements, layouts among them, are skipped with everything inside.
                m_xml.skipCurrentElement();
            }
        }

        // Only the name goes; erasing the record would shift the indexes that callers hold. Its
        // children keep their own names and stay controls.
        if (decoration)
            m_controls[index].name.clear();
        return index;
    }

    // An item without a text still returns an empty string, so it keeps its place and later item
    // indexes stay right.
    std::string readItem()
    {
        std::string text;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"property" && attribute(m_xml, "name") == u"text") {
                const Value value = readValue(m_xml);
                text = bytes(value.text);
            } else {
                m_xml.skipCurrentElement();
            }
        }
        return text;
    }

    void readAction()
    {
        Control control;
        control.name = bytes(attribute(m_xml, "name"));
        control.widgetClass = QStringLiteral("QAction");
        if (control.name.empty())
            throw FormError("an action without a name");
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"property") {
                const QString name = attribute(m_xml, "name");
                property(control, name, readValue(m_xml));
            } else {
                m_xml.skipCurrentElement();
            }
        }
        m_controls.push_back(std::move(control));
    }

    // Properties not named here are dropped. A bool or number of the wrong kind throws, with what
    // naming it, as in Button1.enabled.
    static void property(Control& control, const QString& name, const Value& value)
    {
        const QString what = QString::fromStdString(control.name) + u'.' + name;
        if (name == u"windowTitle" && control.root) {
            control.caption = bytes(value.text);
        } else if (name == u"text") {
            if (holdsText(control.widgetClass))
                control.text = bytes(value.text);
            else
                control.caption = bytes(value.text);
        } else if (name == u"title") {
            control.caption = bytes(value.text);
        } else if (name == u"plainText") {
            // A memo's lines are joined by CR LF in the model.
            QString text = value.text;
            // Pairs are reduced first: replacing LF directly would turn an existing CR LF into CR
            // CR LF.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(u'\n', QStringLiteral("\r\n"));
            control.text = bytes(text);
        } else if (name == u"toolTip") {
            control.hint = bytes(value.text);
        } else if (name == u"visible") {
            control.visible = boolValue(value, what);
        } else if (name == u"enabled") {
            control.enabled = boolValue(value, what);
        } else if (name == u"checked") {
            control.checked = boolValue(value, what);
        } else if (name == u"currentIndex") {
            control.itemIndex = numberValue(value, what);
        }
    }

    QXmlStreamReader& m_xml;
    std::vector<Control> m_controls;
};

// A C++ string literal of the bytes: printable ASCII as is, everything else in octal, so no
// escape can swallow the character after it.
std::string literal(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed: E9 would then be negative and print as a long octal number.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            // Always three digits, the most an octal escape takes: LF before a 7 becomes \0127,
            // read as LF and then 7.
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out += escaped;
        }
    }
    return out + '"';
}

// ASCII letters, digits and underscore, not starting with a digit: the name becomes a member of
// the generated class.
bool isIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    return true;
}

std::string headerName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes only what departs from a fresh control: an empty text, a visible or enabled control and
// an unchecked box produce no line.
void writeState(std::ostream& out, const std::string& target, const Control& c)
{
    if (c.caption && !c.caption->empty())
        out << "    " << target << ".setCaption(" << literal(*c.caption) << ");\n";
    if (c.text && !c.text->empty())
        out << "    " << target << ".setText(" << literal(*c.text) << ");\n";
    if (c.hint && !c.hint->empty())
        out << "    " << target << ".setHint(" << literal(*c.hint) << ");\n";
    if (!c.items.empty()) {
        out << "    " << target << ".setItems({";
        for (std::size_t i = 0; i < c.items.size(); ++i)
            out << (i ? ", " : "") << literal(c.items[i]);
        out << "});\n";
    }
    // Follows the items it points into. With two items, 0 and 1 are written, while -1 and 2 are
    // dropped.
    if (c.itemIndex && *c.itemIndex >= 0 && static_cast<std::size_t>(*c.itemIndex) < c.items.size())
        out << "    " << target << ".setItemIndex(" << *c.itemIndex << ");\n";
    if (c.visible && !*c.visible && !c.root)
        out << "    " << target << ".setVisible(false);\n";
    if (c.enabled && !*c.enabled)
        out << "    " << target << ".setEnabled(false);\n";
    if (c.checked && *c.checked)
        out << "    " << target << ".setChecked(true);\n";
}

// Checks names first and opens files second, so a bad name leaves earlier output as it was.
void write(const std::vector<Control>& all, const std::vector<std::string>& components,
           const std::string& className, const std::string& formFile,
           const std::string& headerPath, const std::string& sourcePath)
{
    const Control& root = all.front();
    std::vector<const Control*> controls;
    for (const Control& c : all) {
        if (!c.root && !c.name.empty()) {
            if (!isIdentifier(c.name))
                throw FormError("control name is no C++ identifier: " + c.name);
            controls.push_back(&c);
        }
    }

    // Binary mode keeps the line ends as LF on Windows as well. In the generated class m_form is
    // declared ahead of the references, since members are initialised in that order and each
    // reference comes from m_form.add. Copying is deleted because a copy's references would still
    // point into the first object's form.
    std::ofstream header(headerPath, std::ios::binary);
    header << "// Generated by formgen from " << formFile << ": edit the form, not this file.\n"
           << "#pragma once\n\n#include \"common/form.h\"\n\nnamespace forms {\n\n"
           << "// The controls of " << root.name << " as " << formFile
           << " designs them, each under its designed name.\n"
           << "class " << className << " final {\npublic:\n"
           << "    " << className << "();\n"
           << "    " << className << "(const " << className << "&) = delete;\n"
           << "    " << className << "& operator=(const " << className << "&) = delete;\n\n"
           << "    common::Form& form() { return m_form; }\n"
           << "    const common::Form& form() const { return m_form; }\n\n"
           << "private:\n    common::Form m_form;\n\npublic:\n";
    for (const Control* c : controls)
        header << "    common::Control& " << c->name << ";\n";
    if (!components.empty())
        header << "    // Components without a widget in the form.\n";
    for (const std::string& name : components)
        header << "    common::Control& " << name << ";\n";
    header << "};\n\n} // namespace forms\n";

    std::ofstream source(sourcePath, std::ios::binary);
    source << "// Generated by formgen from " << formFile << ": edit the form, not this file.\n"
           << "#include \"" << headerName(headerPath) << "\"\n\nnamespace forms {\n\n"
           << className << "::" << className << "()\n    : m_form(" << literal(root.name) << ")";
    // In the order of declaration, which is the order C++ initialises in whatever is written here.
    for (const Control* c : controls)
        source << ",\n      " << c->name << "(m_form.add(" << literal(c->name) << "))";
    for (const std::string& name : components)
        source << ",\n      " << name << "(m_form.add(" << literal(name) << "))";
    source << "\n{\n";
    writeState(source, "m_form.self()", root);
    // A dialog is shown when the logic asks for it; a main window comes up at start.
    if (root.widgetClass == u"QDialog")
        source << "    m_form.self().setVisible(false);\n";
    for (const Control* c : controls)
        writeState(source, c->name, *c);
    source << "}\n\n} // namespace forms\n";
    // A failed open leaves the stream in a failed state and turns later output into nothing, so
    // one test at the end covers it.
    if (!header || !source)
        throw FormError("cannot write the generated files");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: formgen FORM.ui CLASS HEADER SOURCE [--component NAME]...\n");
        return 2;
    }
    const std::string formPath = argv[1];
    std::vector<std::string> components;
    for (int i = 5; i < argc; ++i) {
        // The name is tested here because write checks only the names from the form; ++i steps
        // over it.
        if (std::string(argv[i]) == "--component" && i + 1 < argc && isIdentifier(argv[i + 1])) {
            components.emplace_back(argv[++i]);
        } else {
            std::fprintf(stderr, "formgen: unexpected argument %s\n", argv[i]);
            // 2 for a wrong command line, 1 for a form or file that fails.
            return 2;
        }
    }
    try {
        QFile file(QString::fromLocal8Bit(formPath));
        if (!file.open(QIODevice::ReadOnly))
            throw FormError("cannot open: " + file.errorString().toStdString());
        QXmlStreamReader xml(&file);
        // The form is read to its end before write opens any output, so a broken form does not
        // touch earlier files.
        const auto controls = Reader(xml).read();
        write(controls, components, argv[2], headerName(formPath), argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "formgen: %s: %s\n", formPath.c_str(), e.what());
        return 1;
    }
    return 0;
}
