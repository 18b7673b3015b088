#include "platform/observable/subscribe.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(Subscribe, DeliversTheCurrentValueFirstThenEachNewOneWhileTheReceiverLives)
{
    QObject object;
    object.setObjectName(QStringLiteral("first"));
    auto receiver = std::make_unique<QObject>();
    QStringList delivered;
    subscribe(&object, &QObject::objectNameChanged, &QObject::objectName, receiver.get(),
              [&delivered](const QString &name) { delivered << name; });
    EXPECT_EQ(delivered, QStringList{QStringLiteral("first")});

    object.setObjectName(QStringLiteral("second"));
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

    receiver.reset();
    object.setObjectName(QStringLiteral("third"));
    EXPECT_EQ(delivered.size(), 2);
}

} // namespace
