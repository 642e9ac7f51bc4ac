#include "print_editor_dialog.h"

#include "app/theme.h"
#include "chrome/barres_boutons.h"
#include "chrome/ui_helpers.h"
#include "workshop/editor_view.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/repartition.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

// The workshop's two bars, their buttons and menus.

namespace {

QString couleur(const char *nom)
{
    return QLatin1String(nom);
}

QString style_slider()
{
    return QStringLiteral(
               "QSlider::groove:horizontal { background: %1; height: 4px; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %2; width: 14px; height: 14px; "
               "border-radius: 7px; margin: -5px 0px; }"
               "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }")
        .arg(couleur(theme::BORDER_COL), couleur(theme::ACCENT));
}

} // namespace

BarreBoutons *PrintEditorDialog::nouvelle_barre(const QString &nom, const char *bord)
{
    auto *barre = new BarreBoutons(nom, groupe_barres_);
    barre->setObjectName(nom);
    barre->setAttribute(Qt::WA_StyledBackground);
    barre->setStyleSheet(QStringLiteral("#%1 { background: %2; border-%3: 1px solid %4; }")
                             .arg(nom, couleur(theme::TOOLBAR_BG), QLatin1String(bord),
                                  couleur(theme::BORDER_COL)));
    QHBoxLayout *ligne = barre->layout_h;
    ligne->setContentsMargins(12, 8, 12, 8);
    ligne->setSpacing(8);
    return barre;
}

QPushButton *PrintEditorDialog::bouton(const QString &texte, const QString &nom,
                                       const QString &bulle)
{
    auto *b = new QPushButton(texte);
    // Enter in the zoom field must never click a bar's button.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setMinimumHeight(36);
    // Enter in the zoom field or the view must click nothing.
    b->setAutoDefault(false);
    groupe_barres_->rendre_deplacable(b, nom);
    ui_helpers::add_shadow(b);
    if (!bulle.isEmpty())
        b->setToolTip(bulle);
    return b;
}

void PrintEditorDialog::sans_bouton_par_defaut()
{
    for (QPushButton *b : findChildren<QPushButton *>()) {
        if (b->window() != this)
            continue;
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

QWidget *PrintEditorDialog::construire_barre_haut()
{
    barre_haut_ = nouvelle_barre(QStringLiteral("haut"), "bottom");
    QHBoxLayout *ligne = barre_haut_->layout_h;

    auto *b_annuler = bouton(
        QStringLiteral("Annuler"), QStringLiteral("annuler"),
        QStringLiteral("Revient sur la dernière modification  (Ctrl+Z)\nDéplacements, "
                       "redimensionnements, ajouts, suppressions, duplications,\nchangements "
                       "d'orientation : tout est repris."));
    auto *b_retablir = bouton(
        QStringLiteral("Rétablir"), QStringLiteral("retablir"),
        QStringLiteral("Refait ce qui vient d'être annulé  (Ctrl+Y)\nToute nouvelle modification "
                       "efface ce qu'il restait à rétablir."));
    auto *b_document = bouton(
        QStringLiteral("🖼️  Ajouter une image ou un document"), QStringLiteral("ajouter_document"),
        QStringLiteral("Ouvre une image ou un document et le pose sur une NOUVELLE page,\najoutée à "
                       "la suite des pages déjà présentes.\nUn document de plusieurs pages y "
                       "dépose tous ses éléments."));
    auto *b_pages = bouton(
        QStringLiteral("➕  Ajouter une (ou plusieurs) pages"), QStringLiteral("ajouter_pages"),
        QStringLiteral("Ajoute des pages à la suite de la page 1, alignées horizontalement.\nChaque "
                       "page est imprimée, dans l'ordre de son numéro."));
    auto *b_recentrer = bouton(
        QStringLiteral("🎯  Recentrer"), QStringLiteral("recentrer"),
        QStringLiteral("Ramène la vue sur la page 1, sans changer le zoom.\nUtile après avoir fait "
                       "glisser le plan de travail au loin."));
    auto *b_options = bouton(
        QStringLiteral("⚙️  Options"), QStringLiteral("options"),
        QStringLiteral("Ouvre les Options sans quitter l'Atelier :\nchemins Office et LibreOffice, "
                       "qualité de rendu,\nimage de fond du bureau, driver d'impression."));
    auto *b_aide = bouton(
        QStringLiteral("❔  Aide"), QStringLiteral("aide"),
        QStringLiteral("Ouvre l'aide sans quitter l'Atelier :\nles deux façons de se servir de "
                       "Velinor, les formats reconnus,\nla mise en page, l'impression et les "
                       "raccourcis."));
    connect(b_annuler, &QPushButton::clicked, this, &PrintEditorDialog::annuler);
    connect(b_retablir, &QPushButton::clicked, this, &PrintEditorDialog::retablir);
    bouton_document_ = b_document;
    connect(b_document, &QPushButton::clicked, this, &PrintEditorDialog::ajouter_document);
    connect(b_pages, &QPushButton::clicked, this, [this] { ajouter_feuilles(); });
    connect(b_recentrer, &QPushButton::clicked, this, &PrintEditorDialog::recentrer);
    connect(b_options, &QPushButton::clicked, this, &PrintEditorDialog::_ouvrir_options);
    connect(b_aide, &QPushButton::clicked, this, &PrintEditorDialog::_ouvrir_aide);
    for (QPushButton *b : {b_annuler, b_retablir, b_document, b_pages, b_recentrer, b_options, b_aide})
        ligne->addWidget(b);
    bouton_annuler_ = b_annuler;
    bouton_retablir_ = b_retablir;
    ligne->addStretch();

    label_feuilles_ = new QLabel;
    label_feuilles_->setObjectName(QStringLiteral("label_feuilles"));
    label_feuilles_->setStyleSheet(
        QStringLiteral("background: transparent; color: %1; font-family: \"%2\"; font-size: 9pt;")
            .arg(couleur(theme::FG_DISCRET), couleur(theme::FONT_UI)));
    label_feuilles_->setText(rangee::texte_compte(int(papers.size()), nom_format_));
    ligne->addWidget(label_feuilles_);
    return barre_haut_;
}

QWidget *PrintEditorDialog::construire_barre_bas()
{
    barre_bas_ = nouvelle_barre(QStringLiteral("bas"), "top");
    QHBoxLayout *ligne = barre_bas_->layout_h;

    auto *b_sauver = bouton(QStringLiteral("💾  Sauvegarder le velinor…"), QStringLiteral("sauvegarder"));
    auto *b_dupliquer = bouton(
        QStringLiteral("⧉  Dupliquer  ▾"), QStringLiteral("dupliquer"),
        QStringLiteral("Remplit une page de plusieurs copies de son élément.\nNe s'applique qu'aux "
                       "pages ne portant qu'un seul élément ;\nsi plusieurs pages y répondent, "
                       "Velinor demande lesquelles."));
    auto *menu_dupliquer = new QMenu(b_dupliquer);
    const std::pair<const char *, int> duplications[] = {
        {"×2  —  2 copies (1 × 2)", 2},
        {"×4  —  4 copies (2 × 2)", 4},
        {"×8  —  8 copies (2 × 4)", 8},
        {"×16  — 16 copies (4 × 4)", 16}};
    for (const auto &[texte, copies] : duplications)
        menu_dupliquer->addAction(QString::fromUtf8(texte), this,
                                  [this, n = copies] { _dupliquer(n); });
    barres::ouvrir_menu_au_clic(b_dupliquer, menu_dupliquer);

    auto *b_repartir = bouton(
        QStringLiteral("▦  Répartir  ▾"), QStringLiteral("repartir"),
        QStringLiteral("Range les éléments choisis, ou tous si aucun ne l'est, dans l'ordre de lecture :\n"
                       "une image par feuille, ou 2, 4, 6, 9 par feuille en grille, marges de 5 mm.\n"
                       "Les pages nécessaires sont ajoutées ; « Annuler » remet tout comme avant."));
    auto *menu_repartir = new QMenu(b_repartir);
    ajouter_entrees_repartir(menu_repartir);
    barres::ouvrir_menu_au_clic(b_repartir, menu_repartir);

    auto *b_format = bouton(
        QStringLiteral("📐  Format  ▾"), QStringLiteral("format"),
        QStringLiteral("Taille des feuilles à imprimer.\nLe contenu déjà posé garde sa place "
                       "relative sur sa page."));
    auto *menu_format = new QMenu(b_format);
    QAction *a4 = menu_format->addAction(QStringLiteral("A4  —  210 × 297 mm"), this,
                                         [this] { choisir_format(QStringLiteral("A4")); });
    QAction *a5 = menu_format->addAction(QStringLiteral("A5  —  148 × 210 mm"), this,
                                         [this] { choisir_format(QStringLiteral("A5")); });
    menu_format->addSeparator();
    QAction *perso = menu_format->addAction(QStringLiteral("Taille personnalisée…"), this,
                                            &PrintEditorDialog::format_personnalise);
    // The menu marks the sheets' present format.
    for (QAction *a : {a4, a5, perso})
        a->setCheckable(true);
    connect(menu_format, &QMenu::aboutToShow, this, [this, a4, a5, perso] {
        a4->setChecked(nom_format_ == QLatin1String("A4"));
        a5->setChecked(nom_format_ == QLatin1String("A5"));
        perso->setChecked(!a4->isChecked() && !a5->isChecked());
    });
    barres::ouvrir_menu_au_clic(b_format, menu_format);

    bouton_orientation_ = bouton(QString(), QStringLiteral("orientation"));
    // The label names the orientation a click will give.
    groupe_barres_->declarer_etats(bouton_orientation_,
                                   {{QStringLiteral("portrait"), QStringLiteral("⬒  Paysage")},
                                    {QStringLiteral("paysage"), QStringLiteral("⬓  Portrait")}},
                                   portrait_ ? QStringLiteral("portrait")
                                             : QStringLiteral("paysage"));
    connect(b_sauver, &QPushButton::clicked, this, &PrintEditorDialog::save_velinor);
    connect(bouton_orientation_, &QPushButton::clicked, this,
            &PrintEditorDialog::_toggle_orientation);
    for (QPushButton *b : {b_sauver, b_dupliquer, b_repartir, b_format, bouton_orientation_})
        ligne->addWidget(b);

    auto *loupe = new QLabel(QStringLiteral("🔍"));
    loupe->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0px 3px; "
                                        "color: %1; font-size: 13pt;")
                             .arg(couleur(theme::FG)));
    zoom_slider_ = new QSlider(Qt::Horizontal);
    zoom_slider_->setFixedWidth(160);
    zoom_slider_->setRange(5, 400);
    zoom_slider_->setValue(100);
    zoom_slider_->setToolTip(
        QStringLiteral("Zoom de la vue — molette de la souris sur le plan de travail"));
    zoom_slider_->setStyleSheet(style_slider());
    zoom_spin_ = new QSpinBox;
    zoom_spin_->setRange(5, 400);
    zoom_spin_->setValue(100);
    zoom_spin_->setSuffix(QStringLiteral(" %"));
    zoom_spin_->setFixedWidth(72);
    zoom_spin_->setAlignment(Qt::AlignCenter);
    // Typing "250" zooms once, at Enter, not through 25 % on the way.
    zoom_spin_->setKeyboardTracking(false);
    connect(zoom_slider_, &QSlider::valueChanged, this, &PrintEditorDialog::_on_zoom_slider);
    connect(zoom_spin_, &QSpinBox::valueChanged, this, &PrintEditorDialog::_on_zoom_spin);
    connect(view, &EditorView::zoomChanged, this, &PrintEditorDialog::_afficher_zoom);
    ligne->addWidget(loupe);
    ligne->addWidget(zoom_slider_);
    ligne->addWidget(zoom_spin_);
    ligne->addStretch();

    auto *b_imprimer = bouton(QStringLiteral("🖨️  Imprimer"), QStringLiteral("imprimer"));
    auto *b_quitter = bouton(QStringLiteral("✕  Quitter"), QStringLiteral("quitter"));
    auto *b_retour = bouton(QStringLiteral("← Retour"), QStringLiteral("retour"));
    connect(b_imprimer, &QPushButton::clicked, this, &PrintEditorDialog::imprimer);
    connect(b_quitter, &QPushButton::clicked, this, &PrintEditorDialog::quitter);
    connect(b_retour, &QPushButton::clicked, this, &PrintEditorDialog::echap);
    for (QPushButton *b : {b_imprimer, b_quitter, b_retour})
        ligne->addWidget(b);
    barre_bas_->coller_au_precedent({loupe, zoom_slider_, zoom_spin_});
    return barre_bas_;
}

void PrintEditorDialog::ajouter_entrees_repartir(QMenu *menu)
{
    for (int n : repartition::PAR_FEUILLE)
        menu->addAction(repartition::libelle(n), this, [this, n] { _repartir(n); });
}
