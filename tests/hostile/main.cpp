#include <QCoreApplication>

#include <gtest/gtest.h>

// Real sockets need an event loop: one application object for the whole test program.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
