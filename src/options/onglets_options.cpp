#include "options_dialog.h"

#include "app/theme.h"
#include "chrome/apparence.h"
#include "options/ligne_couleur.h"
#include "options/reglages.h"
#include "chrome/ui_helpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

// The four tabs and the bottom bar of the options.

namespace {

QLabel *libelle(const QString &texte, const char *role)
{
    auto *l = new QLabel(texte);
    l->setProperty("role", QLatin1String(role));
    if (qstrcmp(role, "aide") == 0)
        l->setWordWrap(true);
    return l;
}

QFrame *trait()
{
    auto *t = new QFrame;
    t->setFixedHeight(1);
    t->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QLatin1String(theme::BORDER_COL)));
    return t;
}

QPushButton *bouton(const QString &texte, const char *nom, int largeur = 0)
{
    auto *b = new QPushButton(texte);
    b->setObjectName(QLatin1String(nom));
    if (largeur > 0)
        b->setFixedWidth(largeur);
    // The narrow "✕" buttons would lose their cross to the usual side padding.
    if (largeur > 0 && largeur <= 30)
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    return b;
}

QLineEdit *champ(const char *nom, const QString &indication)
{
    auto *c = new QLineEdit;
    c->setObjectName(QLatin1String(nom));
    c->setPlaceholderText(indication);
    return c;
}

QVBoxLayout *colonne_de(QWidget *page, int haut)
{
    auto *colonne = new QVBoxLayout(page);
    colonne->setContentsMargins(28, haut, 28, 20);
    colonne->setSpacing(10);
    return colonne;
}

QComboBox *liste(const char *nom, const QStringList &choix, int largeur)
{
    auto *c = new QComboBox;
    c->setObjectName(QLatin1String(nom));
    c->addItems(choix);
    c->setFixedWidth(largeur);
    return c;
}

// A path field with its "Parcourir…" button, returned, and its "✕", which empties it.
QPushButton *rangee_chemin(QBoxLayout *dans, QLineEdit *chemin, const char *parcourir, const char *vider,
                           const QString &bulle)
{
    auto *choisir = bouton(QStringLiteral("Parcourir…"), parcourir, 100);
    auto *effacer = bouton(QStringLiteral("✕"), vider, 30);
    effacer->setToolTip(bulle);
    QObject::connect(effacer, &QPushButton::clicked, chemin, &QLineEdit::clear);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(chemin, 1);
    rangee->addWidget(choisir);
    rangee->addWidget(effacer);
    dans->addLayout(rangee);
    return choisir;
}

// A tab's page in a frameless scroll area: a short window scrolls the page
// instead of squeezing its wrapped hints.
QScrollArea *defilante(QWidget *page)
{
    auto *defilement = new QScrollArea;
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setWidgetResizable(true);
    defilement->setWidget(page);
    // The page only ever scrolls down: it is given its whole width, the vertical bar's included.
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setMinimumWidth(page->minimumSizeHint().width()
                                + defilement->verticalScrollBar()->sizeHint().width());
    return defilement;
}

} // namespace

namespace {

// What the program does on the system it runs on, said in that system's words.
#ifdef Q_OS_WIN
QString exemple_dossier()
{
    return QStringLiteral("Ex : D:\\Mes documents\\Impressions");
}
const QString DOSSIER_VIDE = QStringLiteral("Laissé vide, chaque boîte s'ouvre là où Windows l'avait laissée.");
const QString LECTEUR_VIDE = QStringLiteral("Laissé vide : le lecteur PDF par défaut de Windows");
const QString LECTEUR_OUBLIER = QStringLiteral("Revenir au lecteur PDF de Windows");
const QString BOITES_DU_SYSTEME = QStringLiteral(
    "Les boîtes fabriquées par Windows (choix de fichier, choix de couleur) gardent la barre du système.");
#else
QString exemple_dossier()
{
    return QStringLiteral("Ex : %1").arg(QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Documents/Impressions")));
}
const QString DOSSIER_VIDE =
    QStringLiteral("Laissé vide, chaque boîte s'ouvre dans le dossier où elle a servi la dernière fois.");
const QString LECTEUR_VIDE = QStringLiteral("Laissé vide : l'application choisie pour les PDF dans le bureau");
const QString LECTEUR_OUBLIER = QStringLiteral("Revenir à l'application du bureau pour les PDF");
const QString BOITES_DU_SYSTEME = QStringLiteral(
    "Les boîtes de choix de fichier et de couleur gardent la barre de titre du gestionnaire de fenêtres.");
#endif

} // namespace

QWidget *OptionsDialog::onglet_chemins()
{
    auto *page = new QWidget;
    auto *colonne = colonne_de(page, 24);
    colonne->setSpacing(14);

    colonne->addWidget(libelle(QStringLiteral("Dossier référent"), "section"));
    colonne->addWidget(libelle(QStringLiteral("Dossier de travail habituel"), "sous"));
    dossier_ = champ("dossier_referent", exemple_dossier());
    auto *parcourir_dossier = rangee_chemin(colonne, dossier_, "parcourir_dossier", "vider_dossier",
                                            QStringLiteral("Ne plus imposer de dossier de départ"));
    colonne->addWidget(libelle(
        QStringLiteral("Toutes les boîtes de fichiers s'ouvriront ici : ouvrir un document, en ajouter un "
                       "à l'Atelier, sauvegarder un velinor, exporter ou importer la configuration, "
                       "choisir une image de fond. ")
            + DOSSIER_VIDE,
        "aide"));
    connect(parcourir_dossier, &QPushButton::clicked, this, &OptionsDialog::choisir_dossier);

    colonne->addWidget(trait());
    colonne->addWidget(libelle(QStringLiteral("Lecteur PDF par défaut"), "section"));
    colonne->addWidget(libelle(QStringLiteral("Programme qui ouvre les PDF fabriqués par Velinor"), "sous"));
    lecteur_ = champ("lecteur_pdf", LECTEUR_VIDE);
    auto *parcourir_lecteur = rangee_chemin(colonne, lecteur_, "parcourir_lecteur", "vider_lecteur", LECTEUR_OUBLIER);
    ouvrir_apres_ = new QCheckBox(QStringLiteral("Ouvrir après l'impression en PDF"));
    ouvrir_apres_->setObjectName(QStringLiteral("ouvrir_pdf_apres"));
    colonne->addWidget(ouvrir_apres_);
    colonne->addWidget(libelle(
        QStringLiteral("« Imprimer ▸ Imprimer en PDF » fabrique le fichier, puis le montre aussitôt dans ce "
                       "lecteur. Décochez la case pour que Velinor se contente de l'écrire sans rien ouvrir."),
        "aide"));
    connect(parcourir_lecteur, &QPushButton::clicked, this, &OptionsDialog::choisir_lecteur);

    colonne->addWidget(trait());
    colonne->addWidget(trait());
    colonne->addWidget(libelle(QStringLiteral("Configuration"), "section"));
    auto *exporter = bouton(QStringLiteral("📤  Exporter la configuration…"), "exporter");
    auto *importer = bouton(QStringLiteral("📥  Importer la configuration…"), "importer");
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(exporter);
    rangee->addWidget(importer);
    rangee->addStretch();
    colonne->addLayout(rangee);
    colonne->addStretch();
    connect(exporter, &QPushButton::clicked, this, &OptionsDialog::exporter);
    connect(importer, &QPushButton::clicked, this, &OptionsDialog::importer);
    return defilante(page);
}

QWidget *OptionsDialog::bloc_fond(QVBoxLayout *colonne, const char *nom, const QString &texte, int id)
{
    auto *choix = new QRadioButton(texte);
    choix->setObjectName(QLatin1String(nom));
    fonds_->addButton(choix, id);
    colonne->addWidget(choix);
    auto *bloc = new QWidget;
    bloc->setObjectName(QStringLiteral("bloc_") + QLatin1String(nom));
    blocs_ << bloc;
    colonne->addWidget(bloc);
    return bloc;
}

QWidget *OptionsDialog::onglet_interface()
{
    auto *page = new QWidget;
    auto *colonne = colonne_de(page, 28);
    fonds_ = new QButtonGroup(this);

    colonne->addWidget(libelle(QStringLiteral("Arrière-plan du bureau"), "section"));
    colonne->addWidget(libelle(QStringLiteral("Fond de la zone d'édition autour des pages. Jamais imprimé."),
                               "aide"));

    auto *bloc = bloc_fond(colonne, "fond_integre", QStringLiteral("Arrière-plan intégré"), 0);
    auto *boite = new QVBoxLayout(bloc);
    boite->setContentsMargins(26, 0, 0, 0);
    boite->addWidget(libelle(QStringLiteral("L'image de cuir fournie avec Velinor. Aucun fichier à installer."),
                             "aide"));

    bloc = bloc_fond(colonne, "fond_couleur", QStringLiteral("Couleur unie"), 1);
    boite = new QVBoxLayout(bloc);
    boite->setContentsMargins(26, 0, 0, 0);
    scene_bg_ = new options::LigneCouleur(QStringLiteral("Couleur du bureau"),
                                          QLatin1String(theme::SCENE_BG), false);
    scene_bg_->setObjectName(QStringLiteral("scene_bg"));
    boite->addWidget(scene_bg_);

    bloc = bloc_fond(colonne, "fond_degrade", QStringLiteral("Couleur dégradée"), 2);
    boite = new QVBoxLayout(bloc);
    boite->setContentsMargins(26, 0, 0, 0);
    deg1_ = new options::PastilleDegrade(QStringLiteral("Couleur de départ"));
    deg1_->setObjectName(QStringLiteral("scene_bg_deg1"));
    deg2_ = new options::PastilleDegrade(QStringLiteral("Couleur d'arrivée"));
    deg2_->setObjectName(QStringLiteral("scene_bg_deg2"));
    sens_ = liste("scene_bg_sens", {QStringLiteral("Vertical"), QStringLiteral("Horizontal")}, 120);
    auto *remise = bouton(QStringLiteral("Réinitialiser"), "reinitialiser_degrade", 110);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(deg1_);
    rangee->addWidget(libelle(QStringLiteral("→"), "sous"));
    rangee->addWidget(deg2_);
    rangee->addSpacing(10);
    rangee->addWidget(libelle(QStringLiteral("Sens :"), "sous"));
    rangee->addWidget(sens_);
    rangee->addStretch();
    rangee->addWidget(remise);
    boite->addLayout(rangee);
    apercu_degrade_ = new options::ApercuDegrade;
    apercu_degrade_->setObjectName(QStringLiteral("apercu_degrade"));
    boite->addWidget(apercu_degrade_);
    connect(deg1_, &options::PastilleDegrade::change, this, &OptionsDialog::rafraichir_degrade);
    connect(deg2_, &options::PastilleDegrade::change, this, &OptionsDialog::rafraichir_degrade);
    connect(sens_, &QComboBox::currentTextChanged, this, &OptionsDialog::rafraichir_degrade);
    connect(remise, &QPushButton::clicked, this, &OptionsDialog::reinitialiser_degrade);

    bloc = bloc_fond(colonne, "fond_fichier", QStringLiteral("Arrière-plan personnalisé"), 3);
    boite = new QVBoxLayout(bloc);
    boite->setContentsMargins(26, 0, 0, 0);
    image_ = champ("scene_bg_image", QStringLiteral("Chemin vers une image (PNG, JPG…)"));
    auto *parcourir = rangee_chemin(boite, image_, "parcourir_image", "vider_image",
                                    QStringLiteral("Oublier cette image"));
    mode_ = liste("scene_bg_mode",
                  {QStringLiteral("Remplir"), QStringLiteral("Étirer"), QStringLiteral("Mosaïque")}, 120);
    rangee = new QHBoxLayout;
    rangee->addWidget(libelle(QStringLiteral("Mode :"), "sous"));
    rangee->addWidget(mode_);
    rangee->addStretch();
    boite->addLayout(rangee);
    connect(parcourir, &QPushButton::clicked, this, &OptionsDialog::choisir_image);
    connect(fonds_, &QButtonGroup::idToggled, this, &OptionsDialog::activer_blocs);

    colonne->addSpacing(6);
    paper_bg_ = new options::LigneCouleur(
        QStringLiteral("Couleur de la page"), QStringLiteral("#e8e8e8"), true,
        QStringLiteral("Couleur de la page à l'écran. Jamais imprimée (l'impression reste toujours blanche)."));
    paper_bg_->setObjectName(QStringLiteral("paper_bg"));
    colonne->addWidget(paper_bg_);

    colonne->addSpacing(6);
    titlebar_ = new options::LigneCouleur(
        QStringLiteral("Couleur de la barre de titre"), QLatin1String(theme::BG_WIN), true,
        QStringLiteral("Barre de titre des fenêtres de Velinor — celle qui porte le trait, le carré et la "
                       "croix. Velinor la dessine lui-même, elle prend donc n'importe quelle couleur ; le "
                       "texte et les boutons s'y adaptent, clairs sur fond sombre et l'inverse. ")
            + BOITES_DU_SYSTEME);
    titlebar_->setObjectName(QStringLiteral("titlebar_color"));
    colonne->addWidget(titlebar_);

    colonne->addSpacing(6);
    colonne->addWidget(libelle(QStringLiteral("Police des boîtes de message"), "section"));
    colonne->addWidget(libelle(
        QStringLiteral("S'applique à toutes les fenêtres de message de Velinor. Leur taille suit celle du "
                       "texte : une grande police donne une grande fenêtre, rien n'est jamais coupé."),
        "aide"));
    police_ = new QFontComboBox;
    police_->setObjectName(QStringLiteral("msg_font"));
    police_->setMinimumWidth(220);
    taille_ = new QSpinBox;
    taille_->setObjectName(QStringLiteral("msg_font_size"));
    taille_->setRange(apparence::MSG_TAILLE_MIN, apparence::MSG_TAILLE_MAX);
    taille_->setSuffix(QStringLiteral(" pt"));
    rangee = new QHBoxLayout;
    rangee->addWidget(police_);
    rangee->addSpacing(10);
    rangee->addWidget(libelle(QStringLiteral("Taille :"), "sous"));
    rangee->addWidget(taille_);
    rangee->addStretch();
    colonne->addLayout(rangee);
    couleur_msg_ = new options::LigneCouleur(QStringLiteral("Couleur du texte des messages"),
                                             QLatin1String(theme::FG), true,
                                             QStringLiteral("Couleur des lettres dans les fenêtres de message."));
    couleur_msg_->setObjectName(QStringLiteral("msg_font_color"));
    colonne->addWidget(couleur_msg_);
    apercu_msg_ = new QLabel(QStringLiteral("Aperçu — Velinor vous dira quelque chose ainsi."));
    apercu_msg_->setObjectName(QStringLiteral("apercu_message"));
    apercu_msg_->setWordWrap(true);
    colonne->addWidget(apercu_msg_);
    colonne->addStretch();
    connect(police_, &QFontComboBox::currentFontChanged, this, &OptionsDialog::rafraichir_apercu);
    connect(taille_, &QSpinBox::valueChanged, this, &OptionsDialog::rafraichir_apercu);
    for (auto *ligne : {scene_bg_, paper_bg_, titlebar_, couleur_msg_})
        connect(ligne, &options::LigneCouleur::change, this, &OptionsDialog::rafraichir_apercu);

    return defilante(page);
}

QWidget *OptionsDialog::onglet_qualite()
{
    auto *page = new QWidget;
    auto *colonne = colonne_de(page, 28);
    colonne->addWidget(libelle(QStringLiteral("Résolution de rendu des documents"), "section"));
    colonne->addWidget(libelle(
        QStringLiteral("S'applique à tout ce que Velinor doit convertir en image : PDF, documents Word / "
                       "Excel / PowerPoint / OpenDocument, HTML, TXT et SVG.\n\nLes images (JPG, PNG, TIFF, "
                       "RAW, PSD…) ne sont jamais rééchantillonnées : elles conservent toujours leur "
                       "résolution d'origine, quelle que soit la taille à laquelle vous les placez sur la "
                       "page.\n\n300 ppp convient à l'immense majorité des impressions. 600 ppp n'apporte un "
                       "gain visible que sur des documents très denses (petits caractères, plans, tableaux "
                       "serrés) et alourdit nettement la mémoire et les fichiers .velinor."),
        "aide"));
    QStringList textes;
    for (const options::Qualite &q : options::QUALITES())
        textes << q.texte;
    qualite_ = liste("render_dpi", textes, 260);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(libelle(QStringLiteral("Qualité :"), "sous"));
    rangee->addWidget(qualite_);
    rangee->addStretch();
    colonne->addLayout(rangee);
    colonne->addWidget(libelle(
        QStringLiteral("La modification s'applique aux documents ouverts ensuite ; les éléments déjà posés "
                       "sur la page gardent leur rendu actuel."),
        "aide"));
    colonne->addStretch();
    return defilante(page);
}

QWidget *OptionsDialog::onglet_driver()
{
    auto *page = new QWidget;
    auto *colonne = colonne_de(page, 28);
    colonne->addWidget(libelle(QStringLiteral("Imprimante virtuelle « Velinor »"), "section"));
    colonne->addWidget(libelle(
#ifdef Q_OS_WIN
        QStringLiteral(
            "Installe une imprimante Windows nommée « Velinor ». Ensuite, dans n'importe quel logiciel, "
            "Fichier ▸ Imprimer ▸ Velinor enverra le document directement dans l'Atelier, chacune de ses "
            "pages arrivant comme un élément posé sur la page.\n\nTechniquement : l'imprimante s'appuie sur "
            "le pilote « Microsoft Print to PDF » déjà présent dans Windows, et un guetteur invisible, "
            "démarré avec la session, ouvre Velinor dès qu'une impression arrive. Comme l'installation "
            "part d'ici, le driver connaît le chemin exact de Velinor ; si vous déplacez le programme un "
            "jour, il suffira de cliquer à nouveau sur « Installer le driver ».\n\nLa création de "
            "l'imprimante demande une élévation : Windows affichera une fenêtre de contrôle de compte "
            "d'utilisateur."),
#else
        QStringLiteral(
            "Installe dans CUPS, le service d'impression du système, une imprimante nommée « Velinor ». "
            "Ensuite, dans n'importe quel logiciel, Fichier ▸ Imprimer ▸ Velinor enverra le document "
            "directement dans l'Atelier, chacune de ses pages arrivant comme un élément posé sur la page."
            "\n\nTechniquement : CUPS convertit en PDF tout ce qui est imprimé et le remet à Velinor, et un "
            "guetteur invisible, démarré avec la session, ouvre Velinor dès qu'une impression arrive. Comme "
            "l'installation part d'ici, le driver connaît le chemin exact de Velinor ; si vous déplacez le "
            "programme un jour, il suffira de cliquer à nouveau sur « Installer le driver ».\n\nLa "
            "création de l'imprimante demande les droits d'administrateur : le système demandera le mot "
            "de passe d'un administrateur."),
#endif
        "aide"));
    rogner_ = new QCheckBox(QStringLiteral("Rogner les bords blancs des impressions reçues"));
    rogner_->setObjectName(QStringLiteral("driver_rogner_blanc"));
    colonne->addWidget(rogner_);
    colonne->addWidget(libelle(
        QStringLiteral(
            "Un logiciel qui imprime dessine toujours sur une page entière : une image imprimée depuis GIMP "
            "arriverait encapsulée dans une A4 blanche. Cette option détecte le contenu réel de chaque page "
            "reçue et rogne le blanc autour — l'image arrive alors nue, comme à l'import direct du fichier. "
            "Décochez-la si vous préférez recevoir les pages entières, marges comprises (du texte imprimé, "
            "par exemple, perd lui aussi ses marges quand elle est active)."),
        "aide"));
    reunir_ = new QCheckBox(QStringLiteral("Réunir les impressions reçues dans la fenêtre ouverte"));
    reunir_->setObjectName(QStringLiteral("reunir_impressions"));
    colonne->addWidget(reunir_);
    colonne->addWidget(libelle(
        QStringLiteral(
            "Quand Velinor est déjà ouvert, une impression reçue y arrive au lieu d'ouvrir une seconde fenêtre : "
            "sur l'accueil elle s'ouvre comme un document choisi, dans l'Atelier elle s'ajoute sur une nouvelle "
            "feuille, comme avec « Ajouter une image ou un document ». Pendant un chargement, une sauvegarde ou "
            "une boîte de dialogue, elle attend son tour. Décochée, chaque impression ouvre sa propre fenêtre."),
        "aide"));
    etat_ = libelle(QString(), "sous");
    etat_->setObjectName(QStringLiteral("etat_driver"));
    etat_->setWordWrap(true);
    colonne->addWidget(etat_);
    installer_ = bouton(QStringLiteral("🖨  Installer le driver"), "installer_driver");
    installer_->setMinimumSize(190, 36);
    desinstaller_ = bouton(QStringLiteral("Désinstaller le driver"), "desinstaller_driver");
    desinstaller_->setMinimumHeight(36);
    ui_helpers::add_shadow(installer_);
    auto *rangee = new QHBoxLayout;
    rangee->addWidget(installer_);
    rangee->addWidget(desinstaller_);
    rangee->addStretch();
    colonne->addLayout(rangee);
    colonne->addStretch();
    connect(installer_, &QPushButton::clicked, this, &OptionsDialog::installer_driver);
    connect(desinstaller_, &QPushButton::clicked, this, &OptionsDialog::desinstaller_driver);
    return defilante(page);
}

QWidget *OptionsDialog::barre_bas()
{
    auto *barre = new QWidget;
    barre->setObjectName(QStringLiteral("barreBasOptions"));
    barre->setAttribute(Qt::WA_StyledBackground);
    auto *rangee = new QHBoxLayout(barre);
    rangee->setContentsMargins(16, 10, 16, 10);
    rangee->setSpacing(8);
    rangee->addStretch();
    auto *enregistrer = bouton(QStringLiteral("✔  Enregistrer"), "enregistrer");
    enregistrer->setMinimumHeight(34);
    enregistrer->setDefault(true);
    ui_helpers::add_shadow(enregistrer);
    auto *annuler = bouton(QStringLiteral("Annuler"), "annuler");
    annuler->setMinimumHeight(34);
    rangee->addWidget(enregistrer);
    rangee->addWidget(annuler);
    connect(enregistrer, &QPushButton::clicked, this, &OptionsDialog::enregistrer);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    return barre;
}
