#include "helpviewer.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace view {

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quizmint Help"));
    // Beside the game, never over it: a question that opens while the guide is read must still
    // take the player's answer.
    setModal(false);
    setWindowModality(Qt::NonModal);
    // A guide is read at length: let the player make it as large as the screen allows.
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpText"));
    m_browser->setOpenLinks(true);
    // The guide itself links only within the file; anything else belongs to the system's browser.
    m_browser->setOpenExternalLinks(true);

    m_contents = new QPushButton(tr("&Contents"), this);
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_contents->setAutoDefault(false);
    m_back = new QPushButton(tr("&Back"), this);
    m_back->setObjectName(QStringLiteral("helpBack"));
    m_back->setAutoDefault(false);
    m_back->setEnabled(false);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("helpClose"));
    m_close->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);

    connect(m_contents, &QPushButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    resize(680, 560);
    setMinimumSize(420, 320);
}

HelpViewer::HelpViewer(const QString& file, QWidget* parent) : HelpViewer(parent)
{
    load(file);
}

bool HelpViewer::load(const QString& file)
{
    // QTextBrowser answers an unreadable source with a console warning and a blank page; the
    // caller has to know, so the file is tried first.
    const QFileInfo info(file);
    QFile probe(info.absoluteFilePath());
    m_loaded = info.isFile() && probe.open(QIODevice::ReadOnly);
    probe.close();

    m_browser->clearHistory();
    if (!m_loaded) {
        m_browser->clear();
        return false;
    }
    // The file keeps its historic name, so its kind cannot be told from the suffix.
    m_browser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    m_browser->clearHistory();
    m_browser->verticalScrollBar()->setValue(0);
    return true;
}

bool HelpViewer::showContents(const QString& file)
{
    if (!load(file)) {
        hide();
        return false;
    }
    show();
    raise();
    activateWindow();
    return true;
}

} // namespace view
