// CDlgVarnelo (dialog 316): the hidden modeless window that hosts the play control (3030) and the record
// control (3020) for the whole run. The main frame creates it with itself as parent, keeps it hidden and
// uses its controls for playback, export, sounding notes and recording. Destroying it closes the devices
// the frame's numbers name.
#pragma once

#include <QDialog>

#include "app/playback/midi_ports.h"
#include "app/playback/varl_wrappers.h"

namespace partivona {

class CDlgVarnelo : public QDialog {
public:
    static constexpr int IDD = 316;
    static constexpr int kPlayControlId = 3030;
    static constexpr int kRecControlId = 3020;

    // Creates both controls (a control that cannot be made leaves its wrapper empty). ports are the
    // frame's and must outlive the dialog.
    CDlgVarnelo(MidiPortNumbers& ports, QWidget* parent);
    // StrmDevClose(output) on the play control when the frame's output is not -1, DevClose(input) on the
    // record control when its input is not -1.
    ~CDlgVarnelo() override;

    CVarlPlay m_varlPlay;
    CVarlRec m_varlRec;

private:
    MidiPortNumbers& ports_;
};

}  // namespace partivona
