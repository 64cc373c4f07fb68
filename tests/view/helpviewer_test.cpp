/*
 * Drives the help viewer both directly and through the Qt application object that opens it for the
 * game. Most tests write a guide into a temporary folder, load it, and then read back visibility,
 * text and scroll position; the last one reads the shipped help file instead and checks its links
 * and room names. The fixture supplies the application object and the folder, and both must exist
 * before a viewer is built. Scroll positions mean something only once the window has been laid
 * out, so the tests turn the event loop before they read them.
 */
#include "view/helpviewer.h"
#include "view/qtapplication.h"

#include "net/rooms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace {

class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt allows one application object at a time. When one exists already, m_app stays empty
        // and the fixture owns nothing; otherwise the object lives for this one test.
        if (!QApplication::instance())
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        // A fatal failure in SetUp keeps the test body from running, so no test works in a folder
        // that could not be made.
        ASSERT_TRUE(m_dir.isValid());
    }

    // Returns the full path of the new file. EXPECT is used because ASSERT cannot return from a
    // function with a result. The QFile closes as the function returns, so the content is on disk
    // before a viewer reads it.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // A page long enough to scroll, with a link from the top to a topic at its far end.
    static QByteArray longGuide()
    {
        QByteArray html = "<html><body><a name=\"top\"></a><h1>Welcome to the guide</h1>"
                          "<p><a href=\"#far\">Jump to the far topic</a></p>";
        // The fillers, numbered 0 to 199, push the far topic well below the first screen.
        for (int i = 0; i < 200; ++i)
            html += "<p>Filler paragraph " + QByteArray::number(i) + "</p>";
        html += "<a name=\"far\"></a><h2>Far topic</h2><p>The end.</p></body></html>";
        return html;
    }

    // Counts over the whole application, not just one test's viewer, so a stray window left open
    // is noticed. A hidden viewer does not count.
    static int visibleViewers()
    {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<view::HelpViewer*>(window) && window->isVisible())
                ++count;
        return count;
    }

    // QApplication keeps a reference to argc and uses argv for as long as it lives. Both are
    // therefore members declared before m_app, which is destroyed first.
    int m_argc = 1;
    char m_arg0[16] = "helpviewer_test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QApplication> m_app;
    QTemporaryDir m_dir;
};

TEST_F(HelpViewerTest, RefusesWhatCannotBeReadWithoutShowingAWindow)
{
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"a missing file", m_dir.filePath("QUIZMINTHELPFILE.HLP")},
        {"a folder", m_dir.path()},
        {"an empty path", QString()},
    };
    // Each case gets a fresh viewer, so no earlier attempt can affect the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view::HelpViewer viewer;
        EXPECT_FALSE(viewer.load(c.path));
        EXPECT_FALSE(viewer.isLoaded());

        EXPECT_FALSE(viewer.showContents(c.path));
        // Lets a show that was merely queued take effect before visibility is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(viewer.isVisible());
        EXPECT_EQ(visibleViewers(), 0);

        // The same refusal by way of the application object, which takes the path as a
        // std::string.
        view::QtApplication application;
        EXPECT_FALSE(application.showHelpContents(c.path.toStdString()));
        EXPECT_EQ(visibleViewers(), 0);
    }
}

TEST_F(HelpViewerTest, ShowsTheFileBesideTheGameAsHtmlFromItsStart)
{
    // The help file keeps a name that says nothing about HTML.
    const QString path = write("GUIDE.HLP", longGuide());
    view::HelpViewer viewer;

    // Returns at once with the guide up: nothing waits for it to close.
    EXPECT_TRUE(viewer.showContents(path));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));

    EXPECT_TRUE(viewer.isVisible());
    EXPECT_FALSE(viewer.isModal());
    EXPECT_EQ(viewer.windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(viewer.windowTitle(), "Quizmint Help");
    const QString shownText = viewer.browser()->toPlainText();
    EXPECT_TRUE(shownText.startsWith("Welcome to the guide")) << shownText.left(80).toStdString();
    // Tags in the plain text would mean that the page was taken as plain text and not as HTML.
    EXPECT_FALSE(shownText.contains("<h1>"));
    // The bar must have a range, or its value of 0 below would hold for a page that cannot scroll.
    EXPECT_TRUE(viewer.browser()->verticalScrollBar()->maximum() > 0);
    EXPECT_EQ(viewer.browser()->verticalScrollBar()->value(), 0);

    viewer.closeButton()->click();
    EXPECT_FALSE(viewer.isVisible());
}

TEST_F(HelpViewerTest, TheGameWindowTakesClicksWhileTheGuideIsOpen)
{
    const QString path = write("GUIDE.HLP", longGuide());
    // Stands for the main window: the viewer's parent, with a button the player must reach.
    QWidget game;
    auto* answer = new QPushButton(QStringLiteral("Answer A"), &game);
    int answered = 0;
    QObject::connect(answer, &QPushButton::clicked, [&] { ++answered; });
    game.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&game));

    // The callback supplies the viewer's parent. The application object is declared after the game
    // window, so it goes first and the callback never returns a dead window.
    view::QtApplication application([&game] { return &game; });
    ASSERT_TRUE(application.showHelpContents(path.toStdString()));
    view::HelpViewer* viewer = application.helpViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_EQ(viewer->parentWidget(), &game);

    // A click that goes through the window system, where a modal window would block it.
    QTest::mouseClick(answer, Qt::LeftButton);
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(viewer->isVisible());

    // Asked again after the player scrolled away: the same window, back on its contents.
    QScrollBar* bar = viewer->browser()->verticalScrollBar();
    // Scrolled to the end first, so that the 0 expected below shows a real return to the contents.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(application.showHelpContents(path.toStdString()));
    EXPECT_EQ(application.helpViewer(), viewer);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(visibleViewers(), 1);

    // Closed, then asked again: it shows once more.
    viewer->closeButton()->click();
    // Closing has to hide the viewer and not delete it, as the same pointer is used again below.
    EXPECT_FALSE(viewer->isVisible());
    ASSERT_TRUE(application.showHelpContents(path.toStdString()));
    EXPECT_TRUE(viewer->isVisible());
    viewer->closeButton()->click();
}

TEST_F(HelpViewerTest, BackAndContentsRetraceALinkFollowed)
{
    view::HelpViewer viewer(write("GUIDE.HLP", longGuide()), nullptr);
    ASSERT_TRUE(viewer.isLoaded());
    viewer.show();
    // The layout must be done before the jump, or the bar would have no range to move in.
    QCoreApplication::processEvents();
    QScrollBar* bar = viewer.browser()->verticalScrollBar();
    EXPECT_FALSE(viewer.backButton()->isEnabled());

    // What a click on the contents link does.
    viewer.browser()->setSource(QUrl("#far"));
    QCoreApplication::processEvents();
    // Kept for the comparison at the end, because the exact offset depends on fonts and window
    // size.
    const int far = bar->value();
    EXPECT_GT(far, 0);
    EXPECT_TRUE(viewer.backButton()->isEnabled());

    // Contents counts as a step in the history. Back then returns to the far topic and not to the
    // page before it.
    viewer.contentsButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    viewer.backButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), far);
}

TEST_F(HelpViewerTest, ShippedHelpFileLinksResolveAndNamesEveryRoom)
{
    view::HelpViewer viewer(QStringLiteral(QUIZMINT_HELP_SOURCE), nullptr);
    ASSERT_TRUE(viewer.isLoaded());
    const QTextDocument* document = viewer.browser()->document();

    // All targets are gathered before a link is checked, since a link near the top may point to a
    // topic further down.
    QSet<QString> targets;
    QStringList links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // An empty <a name> before a heading lands in the block's own format.
        for (const QString& name : block.charFormat().anchorNames())
            targets.insert(name);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QString& name : format.anchorNames())
                targets.insert(name);
            // A named anchor without a link can also report itself as an anchor, so the address
            // must be non-empty too.
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links << format.anchorHref();
        }
    }
    // Without a link the loop below would pass having checked nothing.
    ASSERT_FALSE(links.isEmpty());
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        ASSERT_TRUE(link.startsWith('#')) << "the guide links only within itself";
        // mid(1) drops the leading hash: "#far" is looked up as "far".
        EXPECT_TRUE(targets.contains(link.mid(1)));
    }

    const QString text = document->toPlainText();
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i) {
        // The length is passed along with the data, so the label need not end in a null character.
        const QString label = QString::fromLatin1(net::kRoomLabels[i].data(),
                                                  static_cast<qsizetype>(net::kRoomLabels[i].size()));
        EXPECT_TRUE(text.contains(label)) << label.toStdString();
    }
}

} // namespace
