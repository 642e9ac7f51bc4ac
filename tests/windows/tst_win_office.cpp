// Office automation as far as a machine without Office goes: the application is asked
// for by its name and its absence fails at once with the system's reason; an encrypted
// file is told from the others by its content.

#include "harnais.h"

#include "import/office_win.h"

#include <memory>

using namespace harnais;

namespace {

std::string en_utf16(const std::string &ascii)
{
    std::string r;
    for (const char c : ascii) {
        r += c;
        r += '\0';
    }
    return r;
}

/// A compound file's first sector, then a directory sector naming `flux`.
std::string fichier_compose(const std::string &flux)
{
    std::string octets("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    octets.resize(512, '\0');
    std::string entree = en_utf16("Root Entry");
    entree.resize(128, '\0');
    std::string seconde = en_utf16(flux);
    seconde.resize(128, '\0');
    return octets + entree + seconde + std::string(256, '\0');
}

void application_absente_echoue_aussitot()
{
    const std::wstring dossier = dossier_temporaire(L"office");
    const std::wstring fichier = dossier + L"\\lettre été.docx";
    VERIFIER(ecrire_fichier(fichier, "PK\x03\x04"));
    for (const office_win::Application a :
         {office_win::Application::Word, office_win::Application::Excel, office_win::Application::PowerPoint}) {
        std::wstring erreur;
        const unsigned long long debut = maintenant_ms();
        VERIFIER(!office_win::exporter_en_pdf(a, fichier, dossier + L"\\sortie.pdf", erreur));
        VERIFIER(maintenant_ms() - debut < 10000);
        VERIFIER_MSG(erreur.find(L".Application : ") != std::wstring::npos, utf8(erreur));
        VERIFIER(!existe(dossier + L"\\sortie.pdf"));
    }
    // The automation kept to its own thread: the caller's can still choose its COM model.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    VERIFIER(hr == S_OK);
    CoUninitialize();
}

void fichier_chiffre_reconnu()
{
    const std::wstring dossier = dossier_temporaire(L"chiffré");
    const std::wstring chiffre = dossier + L"\\budget.xlsx", ancien = dossier + L"\\ancien.doc",
                       zip = dossier + L"\\note.docx";
    VERIFIER(ecrire_fichier(chiffre, fichier_compose("EncryptedPackage")));
    VERIFIER(ecrire_fichier(ancien, fichier_compose("WordDocument")));
    VERIFIER(ecrire_fichier(zip, "PK\x03\x04" + en_utf16("EncryptedPackage")));
    VERIFIER(office_win::_protege_par_mot_de_passe(chiffre));
    VERIFIER(!office_win::_protege_par_mot_de_passe(ancien));
    VERIFIER(!office_win::_protege_par_mot_de_passe(zip));
    VERIFIER(!office_win::_protege_par_mot_de_passe(dossier + L"\\absent.xlsx"));

    // Without Office, the failure of an encrypted file still says what the user can act on.
    std::wstring erreur;
    VERIFIER(!office_win::exporter_en_pdf(office_win::Application::Excel, chiffre, dossier + L"\\s.pdf", erreur));
    VERIFIER_MSG(erreur == L"Ce document est protégé par un mot de passe.", utf8(erreur));
}

void attente_abandonnee_a_l_arret()
{
    // An Office stuck on a prompt nobody sees: the load thread is asked to stop, and the
    // wait gives up within a slice; the abandoned work ends by itself later.
    auto prompt = std::make_shared<HANDLE>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto fini = std::make_shared<volatile LONG>(0);
    const unsigned long long debut = maintenant_ms();
    const bool termine = office_win::_attendre_ou_abandonner(
        [prompt, fini] {
            WaitForSingleObject(*prompt, 30000);
            InterlockedExchange(const_cast<LONG *>(fini.get()), 1);
        },
        [debut] { return maintenant_ms() - debut > 300; });
    const unsigned long long duree = maintenant_ms() - debut;
    VERIFIER(!termine);
    VERIFIER_MSG(duree < 2000, std::to_string(duree) + " ms");
    VERIFIER(*fini == 0);
    SetEvent(*prompt); // the user answers the prompt, or Office ends
    for (int i = 0; i < 100 && *fini == 0; ++i)
        Sleep(20);
    VERIFIER(*fini == 1);
    Sleep(50); // let the abandoned thread drop its copy of the work
    CloseHandle(*prompt);

    // Without a stop, the work is waited for to its end.
    auto fait = std::make_shared<int>(0);
    VERIFIER(office_win::_attendre_ou_abandonner([fait] {
                     Sleep(200);
                     *fait = 1;
                 }, [] { return false; }));
    VERIFIER(*fait == 1);
    VERIFIER(office_win::_attendre_ou_abandonner([fait] { *fait = 2; }, {}));
    VERIFIER(*fait == 2);
}

} // namespace

int main()
{
    return principal("tst_win_office", {
                                           {"application_absente_echoue_aussitot", application_absente_echoue_aussitot},
                                           {"fichier_chiffre_reconnu", fichier_chiffre_reconnu},
                                           {"attente_abandonnee_a_l_arret", attente_abandonnee_a_l_arret},
                                       });
}
