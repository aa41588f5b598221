#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trasvio"));
    QApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    return 0;
}
