#include "app/playback/dlg_varnelo.h"

namespace partivona {
namespace {
// The controls' places in the dialog (it is never shown).
const QRect kPlayRect(8, 8, 32, 32);
const QRect kRecRect(48, 8, 32, 32);
}  // namespace

CDlgVarnelo::CDlgVarnelo(MidiPortNumbers& ports, QWidget* parent) : QDialog(parent), ports_(ports) {
    setObjectName("CDlgVarnelo");
    m_varlPlay.Create("VarlPlay", 0, kPlayRect, this, kPlayControlId);
    m_varlRec.Create("VarlRec", 0, kRecRect, this, kRecControlId);
    hide();
}

CDlgVarnelo::~CDlgVarnelo() {
    if (ports_.output != -1) m_varlPlay.StrmDevClose(ports_.output);
    if (ports_.input != -1) m_varlRec.DevClose(ports_.input);
}

}  // namespace partivona
