# Saves documents through LibreOffice, with a password when one is given:
#   proteger_document.py PROFILE PASSWORD (SOURCE FILTER DESTINATION)...
# Run with the system's Python, which has LibreOffice's UNO bridge.
import sys, os, time, subprocess, uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

def pv(n, v):
    p = PropertyValue(); p.Name = n; p.Value = v; return p

profil, mdp = sys.argv[1], sys.argv[2]
travaux = sys.argv[3:]  # source filter destination, repeated
tube = "velinor_essai_%d" % os.getpid()
soffice = subprocess.Popen(["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(profil), "--headless",
                            "--invisible", "--norestore", "--accept=pipe,name=%s;urp;" % tube])
try:
    local = uno.getComponentContext()
    resolveur = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(600):
        try:
            ctx = resolveur.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % tube); break
        except NoConnectException:
            time.sleep(0.1)
    bureau = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    for i in range(0, len(travaux), 3):
        src, filtre, dst = travaux[i:i + 3]
        doc = bureau.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(src)), "_blank", 0, (pv("Hidden", True),))
        props = [pv("FilterName", filtre)]
        if mdp:
            props.append(pv("Password", mdp))
        uno.invoke(doc, "storeToURL", (uno.systemPathToFileUrl(os.path.abspath(dst)), tuple(props)))
        doc.close(True)
    try:
        bureau.terminate()
    except Exception:
        pass
finally:
    try:
        soffice.wait(30)
    except Exception:
        soffice.kill()
