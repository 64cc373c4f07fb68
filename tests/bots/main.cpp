#include <QCoreApplication>

#include <gtest/gtest.h>

// The bots and the server core need an event loop: one application object for all tests.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
