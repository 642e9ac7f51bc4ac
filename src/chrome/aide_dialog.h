#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QSpacerItem;

/// The help window: where the manual is, a button that opens it in the system's
/// PDF viewer, and the program's version. Its height fits its word-wrapped text
/// at the current width until the user sets the height by hand.
class AideDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString TEXTE;
    static constexpr const char *FOND = "#14171d";
    static constexpr int LARGEUR = 520;
    static constexpr int LARGEUR_MINI = 340;

    /// The manual's file name, beside the program or in its shared data folder.
    static constexpr const char *MODE_EMPLOI = "mode_emploi.pdf";

    /// `dossier_programme`: where the program lies; the running program's folder when empty.
    explicit AideDialog(QWidget *parent = nullptr, const QString &dossier_programme = QString());

    /// The manual for a program in `dossier_programme`: beside it (build tree, Windows),
    /// else in ../share/velinor (installed on Linux); empty when neither exists.
    static QString chemin_mode_emploi(const QString &dossier_programme);

    /// Asks the system to open the manual, or says in French why it cannot.
    void ouvrir_mode_emploi();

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
    /// The manual's path, shortened in its middle to the line's width.
    void montrer_chemin();

    QString dossier_programme_;
    QString mode_emploi_;
    QLabel *message_;
    QLabel *chemin_;
    QSpacerItem *etirement_;
    std::optional<int> chrome_;
    bool hauteur_libre_ = false;
    std::optional<int> hauteur_posee_;
    bool en_ajustement_ = false;
};
