#include "app/tform1.h"
#include "platform/product.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(parvenor::appTitle());
    TForm1 form1;
    form1.show();
    return app.exec();
}
