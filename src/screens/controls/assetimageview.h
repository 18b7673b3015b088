#pragma once

#include <QWidget>

namespace morvane {

// A picture of the asset catalog, stretched to the largest size that fits the widget with its
// aspect ratio kept, centred.
class AssetImageView : public QWidget {
    Q_OBJECT
public:
    explicit AssetImageView(const QString &name, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

} // namespace morvane
