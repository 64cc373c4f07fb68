/*
 * Gives marked labels an accessible interface with the link role. showAsLink marks the label with
 * a property and installs a factory, which looks for that mark whenever Qt asks it for an object's
 * interface. The interface turns a press action into Space key events sent to the label.
 */
#include "linklabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

namespace view {

namespace {

constexpr char kLinkProperty[] = "quizmintLink";

class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        switch (t) {
        case QAccessible::Name:
            // A name set for assistive technology wins over the visible text.
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Description:
            return label->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString& action) override
    {
        // Actions inherited from the base class, which actionNames lists too, are left to it.
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // sendEvent delivers before it returns and takes no ownership, so both events can live on
        // the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(widget(), &release);
    }
};

QAccessibleInterface* linkInterface(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    // A label never marked has no such property, which reads as false; null leaves the object to
    // Qt's other factories.
    if (!label || !label->property(kLinkProperty).toBool())
        return nullptr;
    return new LinkAccessible(label);
}

} // namespace

void showAsLink(QLabel& label)
{
    // Qt keeps one list of factories and adds this one once, however many labels ask.
    QAccessible::installFactory(&linkInterface);
    // Set before the query below, which may itself create the interface through the factory: that
    // one already has the link role and is kept.
    label.setProperty(kLinkProperty, true);
    // One made before now (a text set while assistive technology listens) is the plain
    // label's; gone, the next look-up makes the link's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&label);
        made && made->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace view
