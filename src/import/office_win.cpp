#include "office_win.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace office_win {
namespace {

struct Echec {
    std::wstring texte;
};

std::wstring texte_hresult(HRESULT hr)
{
    wchar_t *tampon = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t *>(&tampon), 0, nullptr);
    std::wstring texte = n && tampon ? std::wstring(tampon, n) : std::wstring();
    if (tampon)
        LocalFree(tampon);
    while (!texte.empty() && (texte.back() == L'\n' || texte.back() == L'\r' || texte.back() == L' '))
        texte.pop_back();
    wchar_t code[32];
    wsprintfW(code, L"0x%08lX", static_cast<unsigned long>(hr));
    return texte.empty() ? std::wstring(L"Erreur d'automatisation ") + code : texte + L" (" + code + L")";
}

class Com
{
public:
    Com() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Com()
    {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }

private:
    HRESULT hr_;
};

class Variante
{
public:
    Variante() { VariantInit(&v); }
    explicit Variante(bool b) : Variante()
    {
        v.vt = VT_BOOL;
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    explicit Variante(int i) : Variante()
    {
        v.vt = VT_I4;
        v.lVal = i;
    }
    explicit Variante(const std::wstring &s) : Variante()
    {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(s.c_str());
    }
    Variante(const Variante &autre) : Variante() { VariantCopy(&v, const_cast<VARIANT *>(&autre.v)); }
    Variante &operator=(const Variante &) = delete;
    ~Variante() { VariantClear(&v); }
    VARIANT v;
};

// An IDispatch pointer released at the end of its life.
class Objet
{
public:
    Objet() = default;
    explicit Objet(IDispatch *p) : p_(p) {}
    Objet(Objet &&autre) noexcept : p_(std::exchange(autre.p_, nullptr)) {}
    Objet &operator=(Objet &&autre) noexcept
    {
        std::swap(p_, autre.p_);
        return *this;
    }
    Objet(const Objet &) = delete;
    ~Objet()
    {
        if (p_)
            p_->Release();
    }
    IDispatch *get() const { return p_; }

private:
    IDispatch *p_ = nullptr;
};

using Argument = std::pair<const wchar_t *, Variante>; // name (nullptr: positional) and value

// Calls `nom` on `objet`: a method, a property get or put, with positional
// arguments first and then named ones.
Variante appeler(IDispatch *objet, WORD genre, const wchar_t *nom, const std::vector<Argument> &arguments = {})
{
    if (!objet)
        throw Echec{L"Objet d'automatisation absent."};
    std::vector<LPOLESTR> noms = {const_cast<LPOLESTR>(nom)};
    for (const Argument &a : arguments)
        if (a.first)
            noms.push_back(const_cast<LPOLESTR>(a.first));
    std::vector<DISPID> ids(noms.size());
    HRESULT hr = objet->GetIDsOfNames(IID_NULL, noms.data(), UINT(noms.size()), LOCALE_USER_DEFAULT, ids.data());
    if (FAILED(hr))
        throw Echec{std::wstring(nom) + L" : " + texte_hresult(hr)};

    // DISPPARAMS lists the arguments in reverse: named ones first (reversed), positional ones last.
    std::vector<VARIANT> valeurs;
    std::vector<DISPID> nommes;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        if (it->first)
            valeurs.push_back(it->second.v);
    for (size_t i = ids.size(); i-- > 1;)
        nommes.push_back(ids[i]);
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        if (!it->first)
            valeurs.push_back(it->second.v);
    DISPID put = DISPID_PROPERTYPUT;
    if (genre == DISPATCH_PROPERTYPUT)
        nommes.insert(nommes.begin(), put);

    DISPPARAMS params = {};
    params.cArgs = UINT(valeurs.size());
    params.rgvarg = valeurs.empty() ? nullptr : valeurs.data();
    params.cNamedArgs = UINT(nommes.size());
    params.rgdispidNamedArgs = nommes.empty() ? nullptr : nommes.data();

    Variante resultat;
    EXCEPINFO exception = {};
    UINT rang_erreur = 0;
    hr = objet->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, genre, &params,
                       genre == DISPATCH_PROPERTYPUT ? nullptr : &resultat.v, &exception, &rang_erreur);
    if (FAILED(hr)) {
        std::wstring texte = std::wstring(nom) + L" : ";
        if (hr == DISP_E_EXCEPTION && exception.bstrDescription)
            texte += exception.bstrDescription;
        else
            texte += texte_hresult(hr);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        throw Echec{texte};
    }
    return resultat;
}

void poser(IDispatch *objet, const wchar_t *nom, const Variante &valeur)
{
    appeler(objet, DISPATCH_PROPERTYPUT, nom, {{nullptr, valeur}});
}

Objet objet_de(const Variante &v, const wchar_t *quoi)
{
    if (v.v.vt != VT_DISPATCH || !v.v.pdispVal)
        throw Echec{std::wstring(quoi) + L" : aucun objet rendu."};
    v.v.pdispVal->AddRef();
    return Objet(v.v.pdispVal);
}

Objet lire_objet(IDispatch *objet, const wchar_t *nom)
{
    return objet_de(appeler(objet, DISPATCH_PROPERTYGET, nom), nom);
}

Objet creer(const wchar_t *progid)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progid, &clsid);
    if (FAILED(hr))
        throw Echec{std::wstring(progid) + L" : " + texte_hresult(hr)};
    IDispatch *p = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void **>(&p));
    if (FAILED(hr))
        throw Echec{std::wstring(progid) + L" : " + texte_hresult(hr)};
    return Objet(p);
}

/// Office's automation asks for a password in a dialog that nobody sees and never
/// returns; a wrong one given in advance makes it fail at once instead.
const wchar_t *const MOT_DE_PASSE_FACTICE = L"velinor-sans-mot-de-passe";

/// PowerPoint's own values for DisplayAlerts (PpAlertLevel).
constexpr int PP_ALERTES_AUCUNE = 1;

int entier(const Variante &v)
{
    VARIANT converti;
    VariantInit(&converti);
    int resultat = 0;
    if (SUCCEEDED(VariantChangeType(&converti, const_cast<VARIANT *>(&v.v), 0, VT_I4)))
        resultat = converti.lVal;
    VariantClear(&converti);
    return resultat;
}

/// The collection of open files of each application.
const wchar_t *collection(Application a)
{
    switch (a) {
    case Application::Word:
        return L"Documents";
    case Application::Excel:
        return L"Workbooks";
    case Application::PowerPoint:
        return L"Presentations";
    }
    return L"";
}

const wchar_t *progid(Application a)
{
    switch (a) {
    case Application::Word:
        return L"Word.Application";
    case Application::Excel:
        return L"Excel.Application";
    case Application::PowerPoint:
        return L"PowerPoint.Application";
    }
    return L"";
}

void exporter(Application a, IDispatch *app, const std::wstring &fichier, const std::wstring &pdf)
{
    const auto M = DISPATCH_METHOD;
    switch (a) {
    case Application::Word: {
        poser(app, L"Visible", Variante(false));
        poser(app, L"DisplayAlerts", Variante(0));
        Objet documents = lire_objet(app, L"Documents");
        Objet doc = objet_de(appeler(documents.get(), M, L"Open",
                                     {{L"FileName", Variante(fichier)},
                                      {L"ConfirmConversions", Variante(false)},
                                      {L"ReadOnly", Variante(true)},
                                      {L"AddToRecentFiles", Variante(false)},
                                      {L"PasswordDocument", Variante(std::wstring(MOT_DE_PASSE_FACTICE))},
                                      {L"PasswordTemplate", Variante(std::wstring(MOT_DE_PASSE_FACTICE))},
                                      {L"Revert", Variante(true)}}),
                             L"Documents.Open");
        appeler(doc.get(), M, L"ExportAsFixedFormat", {{nullptr, Variante(pdf)}, {nullptr, Variante(17)}});
        appeler(doc.get(), M, L"Close", {{nullptr, Variante(false)}});
        break;
    }
    case Application::Excel: {
        poser(app, L"Visible", Variante(false));
        poser(app, L"DisplayAlerts", Variante(false));
        poser(app, L"AskToUpdateLinks", Variante(false));
        Objet classeurs = lire_objet(app, L"Workbooks");
        Objet classeur = objet_de(appeler(classeurs.get(), M, L"Open",
                                          {{L"Filename", Variante(fichier)},
                                           {L"UpdateLinks", Variante(false)},
                                           {L"ReadOnly", Variante(true)},
                                           {L"Password", Variante(std::wstring(MOT_DE_PASSE_FACTICE))},
                                           {L"WriteResPassword", Variante(std::wstring(MOT_DE_PASSE_FACTICE))},
                                           {L"CorruptLoad", Variante(2)}}),
                                  L"Workbooks.Open");
        appeler(classeur.get(), M, L"ExportAsFixedFormat", {{nullptr, Variante(0)}, {nullptr, Variante(pdf)}});
        appeler(classeur.get(), M, L"Close", {{nullptr, Variante(false)}});
        break;
    }
    case Application::PowerPoint: {
        poser(app, L"Visible", Variante(true));
        poser(app, L"DisplayAlerts", Variante(PP_ALERTES_AUCUNE));
        Objet presentations = lire_objet(app, L"Presentations");
        Objet pres = objet_de(appeler(presentations.get(), M, L"Open",
                                      {{L"FileName", Variante(fichier)},
                                       {L"ReadOnly", Variante(true)},
                                       {L"Untitled", Variante(true)},
                                       {L"WithWindow", Variante(false)}}),
                              L"Presentations.Open");
        appeler(pres.get(), M, L"ExportAsFixedFormat", {{nullptr, Variante(pdf)}, {nullptr, Variante(2)}});
        appeler(pres.get(), M, L"Close");
        break;
    }
    }
}

} // namespace

bool _protege_par_mot_de_passe(const std::wstring &fichier)
{
    // An encrypted Word, Excel or PowerPoint file of today is a compound file whose
    // content lies in a stream named "EncryptedPackage"; its directory is near the start.
    HANDLE h = CreateFileW(fichier.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::string octets(64 * 1024, '\0');
    DWORD lus = 0;
    const bool lu = ReadFile(h, octets.data(), DWORD(octets.size()), &lus, nullptr);
    CloseHandle(h);
    if (!lu)
        return false;
    octets.resize(lus);
    static const unsigned char ole[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (octets.size() < sizeof ole || octets.compare(0, sizeof ole, reinterpret_cast<const char *>(ole), sizeof ole))
        return false;
    std::string nom;
    for (const char c : std::string("EncryptedPackage")) {
        nom += c;
        nom += '\0';
    }
    return octets.find(nom) != std::string::npos;
}

namespace {

bool exporter_ici(Application application, const std::wstring &fichier, const std::wstring &pdf,
                  std::wstring &erreur)
{
    Com com;
    Objet app;
    // An instance that already had files open is the user's (PowerPoint runs only one):
    // it is left running, as it was found.
    bool a_quitter = true;
    Variante alertes; // the user's instance gets its own setting back
    try {
        app = creer(progid(application));
        Objet ouverts = lire_objet(app.get(), collection(application));
        a_quitter = entier(appeler(ouverts.get(), DISPATCH_PROPERTYGET, L"Count")) == 0;
        if (!a_quitter) {
            const Variante avant = appeler(app.get(), DISPATCH_PROPERTYGET, L"DisplayAlerts");
            VariantCopy(&alertes.v, const_cast<VARIANT *>(&avant.v));
        }
        exporter(application, app.get(), fichier, pdf);
        if (a_quitter)
            appeler(app.get(), DISPATCH_METHOD, L"Quit");
        else
            poser(app.get(), L"DisplayAlerts", alertes);
        return true;
    } catch (const Echec &e) {
        erreur = _protege_par_mot_de_passe(fichier) ? L"Ce document est protégé par un mot de passe." : e.texte;
    } catch (...) {
        erreur = L"Erreur d'automatisation inconnue.";
    }
    // No invisible Office left behind.
    if (app.get()) {
        try {
            if (a_quitter)
                appeler(app.get(), DISPATCH_METHOD, L"Quit");
            else if (alertes.v.vt != VT_EMPTY)
                poser(app.get(), L"DisplayAlerts", alertes);
        } catch (...) {
        }
    }
    return false;
}

struct Export {
    Application application;
    std::wstring fichier, pdf, erreur;
    bool reussi = false;
};

} // namespace

bool _attendre_ou_abandonner(std::function<void()> travail, const std::function<bool()> &arret)
{
    auto *a_faire = new std::function<void()>(std::move(travail));
    const auto fil = [](LPVOID parametre) -> DWORD {
        auto *travail = static_cast<std::function<void()> *>(parametre);
        try {
            (*travail)();
        } catch (...) {
        }
        delete travail;
        return 0;
    };
    HANDLE h = CreateThread(nullptr, 0, fil, a_faire, 0, nullptr);
    if (!h) {
        // No thread to spare: the work runs here, without a way out.
        fil(a_faire);
        return true;
    }
    bool fini = false;
    for (;;) {
        if (WaitForSingleObject(h, arret ? 100 : INFINITE) == WAIT_OBJECT_0) {
            fini = true;
            break;
        }
        if (arret && arret())
            break;
    }
    CloseHandle(h);
    return fini;
}

bool exporter_en_pdf(Application application, const std::wstring &fichier, const std::wstring &pdf,
                     std::wstring &erreur, const std::function<bool()> &arret)
{
    // The automation runs on a thread of its own: an Office waiting on a prompt that nobody
    // sees holds that thread only, and a stop gives up on it. Whatever it uses is its own.
    auto travail = std::make_shared<Export>();
    travail->application = application;
    travail->fichier = fichier;
    travail->pdf = pdf;
    if (!_attendre_ou_abandonner(
            [travail] { travail->reussi = exporter_ici(travail->application, travail->fichier, travail->pdf,
                                                       travail->erreur); },
            arret)) {
        erreur = L"Conversion arrêtée.";
        return false;
    }
    erreur = travail->erreur;
    return travail->reussi;
}

} // namespace office_win
