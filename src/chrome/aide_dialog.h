#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QSpacerItem;

/// The help window: where the help document is, and the program's version.
/// Its height fits its word-wrapped text at the current width until the user
/// sets the height by hand.
class AideDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString TEXTE;
    static constexpr const char *FOND = "#14171d";
    static constexpr int LARGEUR = 520;
    static constexpr int LARGEUR_MINI = 340;

    explicit AideDialog(QWidget *parent = nullptr);

    /// "Version du programme : n° " and the version, "?" when there is none.
    static QString ligne_version(const QString &version);

    /// A geometry chosen earlier has been put back: the height is the user's.
    void geometrie_restauree() { hauteur_libre_ = true; }
    bool hauteur_libre() const { return hauteur_libre_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The message's wrapped height at its present width, from the font metrics.
    int hauteur_texte(int largeur) const;
    void ajuster_hauteur();

    QLabel *message_;
    QSpacerItem *etirement_;
    std::optional<int> chrome_;
    bool hauteur_libre_ = false;
    std::optional<int> hauteur_posee_;
    bool en_ajustement_ = false;
};
