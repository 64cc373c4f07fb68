#include "view/helpviewer.h"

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
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QApplication::instance())
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        ASSERT_TRUE(m_dir.isValid());
        m_user.setInterval(0);
        QObject::connect(&m_user, &QTimer::timeout, [this] { playUser(); });
    }

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Plays the user of a modal window: as soon as one is up, `inspect` looks at it and the
    // window is closed the way a user would, so a wrongly shown window cannot hang the test.
    void whenModalOpens(std::function<void(view::HelpViewer&)> inspect)
    {
        m_inspect = std::move(inspect);
        m_sawModal = false;
        m_user.start();
    }

    void playUser()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        m_user.stop();
        m_sawModal = true;
        auto* viewer = qobject_cast<view::HelpViewer*>(modal);
        if (!viewer) {
            ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className();
            modal->close();
            return;
        }
        m_inspect(*viewer);
        viewer->closeButton()->click();
    }

    // A page long enough to scroll, with a link from the top to a topic at its far end.
    static QByteArray longGuide()
    {
        QByteArray html = "<html><body><a name=\"top\"></a><h1>Welcome to the guide</h1>"
                          "<p><a href=\"#far\">Jump to the far topic</a></p>";
        for (int i = 0; i < 200; ++i)
            html += "<p>Filler paragraph " + QByteArray::number(i) + "</p>";
        html += "<a name=\"far\"></a><h2>Far topic</h2><p>The end.</p></body></html>";
        return html;
    }

    int m_argc = 1;
    char m_arg0[16] = "helpviewer_test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QApplication> m_app;
    QTemporaryDir m_dir;
    QTimer m_user;
    std::function<void(view::HelpViewer&)> m_inspect;
    bool m_sawModal = false;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view::HelpViewer viewer;
        EXPECT_FALSE(viewer.load(c.path));
        EXPECT_FALSE(viewer.isLoaded());

        whenModalOpens([](view::HelpViewer&) {});
        EXPECT_FALSE(view::HelpViewer::showContents(c.path, nullptr));
        QCoreApplication::processEvents();
        m_user.stop();
        EXPECT_FALSE(m_sawModal);
    }
}

TEST_F(HelpViewerTest, ShowsTheFileModallyAsHtmlFromItsStart)
{
    // The help file keeps a name that says nothing about HTML.
    const QString path = write("GUIDE.HLP", longGuide());
    QString shownText;
    QString title;
    int scrolled = -1;
    bool scrollable = false;
    whenModalOpens([&](view::HelpViewer& viewer) {
        title = viewer.windowTitle();
        shownText = viewer.browser()->toPlainText();
        scrolled = viewer.browser()->verticalScrollBar()->value();
        scrollable = viewer.browser()->verticalScrollBar()->maximum() > 0;
    });

    EXPECT_TRUE(view::HelpViewer::showContents(path, nullptr));

    EXPECT_TRUE(m_sawModal);
    EXPECT_EQ(title, "Quizmint Help");
    EXPECT_TRUE(shownText.startsWith("Welcome to the guide")) << shownText.left(80).toStdString();
    EXPECT_FALSE(shownText.contains("<h1>"));
    EXPECT_TRUE(scrollable);
    EXPECT_EQ(scrolled, 0);
}

TEST_F(HelpViewerTest, BackAndContentsRetraceALinkFollowed)
{
    view::HelpViewer viewer(write("GUIDE.HLP", longGuide()), nullptr);
    ASSERT_TRUE(viewer.isLoaded());
    viewer.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = viewer.browser()->verticalScrollBar();
    EXPECT_FALSE(viewer.backButton()->isEnabled());

    // What a click on the contents link does.
    viewer.browser()->setSource(QUrl("#far"));
    QCoreApplication::processEvents();
    const int far = bar->value();
    EXPECT_GT(far, 0);
    EXPECT_TRUE(viewer.backButton()->isEnabled());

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
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links << format.anchorHref();
        }
    }
    ASSERT_FALSE(links.isEmpty());
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        ASSERT_TRUE(link.startsWith('#')) << "the guide links only within itself";
        EXPECT_TRUE(targets.contains(link.mid(1)));
    }

    const QString text = document->toPlainText();
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i) {
        const QString label = QString::fromLatin1(net::kRoomLabels[i].data(),
                                                  static_cast<qsizetype>(net::kRoomLabels[i].size()));
        EXPECT_TRUE(text.contains(label)) << label.toStdString();
    }
}

} // namespace
