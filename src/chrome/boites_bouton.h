#pragma once

#include <QColor>
#include <QDialog>
#include <QPlainTextEdit>

#include <nlohmann/json.hpp>

#include <optional>

class QCheckBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;

/// The two dialogs behind a toolbar button's context menu: its label and its look.
namespace boites_bouton {

using Json = nlohmann::ordered_json;

/// Size shown for a button that has no size in its appearance.
inline constexpr int TAILLE_DEFAUT = 10;

/// Lines trimmed, empty ones dropped, the rest joined with line feeds.
QString nettoyer_libelle(const QString &texte);

} // namespace boites_bouton

/// The label field: Enter accepts the dialog, Shift+Enter breaks the line.
class ChampLibelle : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ChampLibelle(const QString &texte, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

/// "Renommer le bouton": a label on one line or two.
class BoiteRenommage : public QDialog
{
    Q_OBJECT
public:
    explicit BoiteRenommage(const QString &texte, QWidget *parent = nullptr);
    /// The cleaned label; empty brings the factory label back.
    QString libelle() const;
    ChampLibelle *champ() const { return champ_; }

private:
    ChampLibelle *champ_;
};

/// "Apparence du bouton": font, style, size and colours with a live preview.
class BoiteApparence : public QDialog
{
    Q_OBJECT
public:
    using Json = boites_bouton::Json;

    BoiteApparence(const QString &texte, const Json &apparence, QWidget *parent = nullptr);
    /// The chosen appearance, or none for "Réglages d'origine".
    std::optional<Json> resultat() const;
    /// The appearance that the controls show now.
    Json valeurs() const;

private:
    void rafraichir();
    void choisir_couleur();
    void choisir_fond();

    QFontComboBox *police_;
    QCheckBox *gras_;
    QCheckBox *italique_;
    QSpinBox *taille_;
    QPushButton *bouton_couleur_;
    QPushButton *bouton_fond_;
    QCheckBox *fond_perso_;
    QPushButton *apercu_;
    QColor couleur_;
    QColor fond_;
    bool origine_ = false;
};
