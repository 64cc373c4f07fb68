// The yardstick for the client's start: a bare Qt Widgets window with one label, shown the way
// the client shows its main window.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Quizmint"), &window));
    window.show();
    return QApplication::exec();
}
