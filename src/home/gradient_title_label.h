#pragma once

#include <QWidget>

/// One painted line of text whose lower part fades into the background.
class GradientTitleLabel : public QWidget
{
    Q_OBJECT
public:
    explicit GradientTitleLabel(const QString &texte, QWidget *parent = nullptr);
    const QString &texte() const { return texte_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString texte_;
};
