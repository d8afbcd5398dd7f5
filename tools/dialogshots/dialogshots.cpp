// Shows each editing dialog on a small sample score and saves its picture:
//   dialogshots FOLDER
// The part panel is saved with a staff's voice lines shown and its instrument menu open; the MIDI import
// dialog while it builds the score of a small file (the MIDI control module registered in FOLDER); the
// error dialog of a failed recognition with its check box ticked.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "app/editing/dialogs/drum_setup_dlg.h"
#include "app/editing/dialogs/editing_seams.h"
#include "app/editing/dialogs/file_info_dlg.h"
#include "app/editing/dialogs/key_tempo_dlg.h"
#include "app/editing/dialogs/meas_ins_del_dlg.h"
#include "app/editing/dialogs/meas_num_dlg.h"
#include "app/editing/dialogs/time_sign_dlg.h"
#include "app/editing/dialogs/note_report_dlg.h"
#include "app/editing/dialogs/page_layout_dlgs.h"
#include "app/editing/dialogs/staff_attr_dlgs.h"
#include "app/editing/dialogs/staff_ins_del_dlg.h"
#include "app/editing/dialogs/pitch_dlgs.h"
#include "app/editing/part_panel.h"
#include "app/shell/app_context.h"
#include "app/shell/font_bar.h"
#include "platform/ui/resource_bundle.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/render/score_view.h"
#include "platform/core/ini_profile.h"
#ifdef PARTIVONA_ERROR_DIALOG
#include <QCheckBox>

#include "app/frontend/error_dlg.h"
#endif
#ifdef PARTIVONA_WIZARD
#include <QDir>
#include <QProgressBar>
#include <filesystem>

#include "app/frontend/frontend_state.h"
#include "app/frontend/kv_wizard.h"
#include "app/frontend/thumb_list.h"
#include "platform/image/qt_image_file.h"
#ifdef PARTIVONA_SANE_SCANNER
#include "app/frontend/sane_scanner.h"
#endif
#endif
#ifdef PARTIVONA_PLAYBACK_PANEL
#include <QLabel>
#include <QSlider>

#include "app/playback/dlg_play_control.h"
#endif
#ifdef PARTIVONA_SMF_IMPORT
#include <QProgressBar>
#include <cstdlib>
#include <fstream>

#include "app/playback/smf_import/dlg_smf_read.h"
#include "app/playback/smf_import/smf_import_seams.h"
#include "engine/editing/undo_history.h"
#include "midicontrol/controls/plindor_module.h"
#include "platform/ui/message_box.h"
#include "midicontrol/tests/smf_bytes.h"
#endif

namespace {

using namespace partivona;

// Shows the widget, grabs it and writes FOLDER/name.png, with name also printed as the result
// line. The widget stays shown afterwards, and several dialogs are open at once in main; that does
// not spoil later pictures, because grab renders the widget itself instead of reading the screen.
// Callers join the result with &=, so one failed picture does not stop the ones after it.
bool save(QWidget& widget, const QString& folder, const char* name) {
    widget.show();
    // show only queues part of the work. Running the events here lets layout and first-show
    // handling finish before the grab.
    QApplication::processEvents();
    const bool ok = widget.grab().save(folder + "/" + name + ".png");
    std::printf("%s %s\n", name, ok ? "saved" : "FAILED");
    return ok;
}

// Three staves of two measures; the first measure's notes selected.
void sampleScore(CKvDoc& doc) {
    testing_doc::setGeometry(doc);
    doc.CreateDocument(3, 2, 1, 4, 4);
    std::strcpy(doc.GetStaff(0, 0)->m_szName, "Flute");
    std::strcpy(doc.GetStaff(1, 0)->m_szName, "Violin");
    // The whole program array is set, while for the third staff only entry 0 of the volume array
    // changes.
    std::fill(std::begin(doc.GetStaff(1, 0)->m_abyProgram), std::end(doc.GetStaff(1, 0)->m_abyProgram), 41);
    doc.GetStaff(2, 0)->m_abyVolume[0] = 80;
    CKvMeas* meas = doc.GetStaff(0, 0)->GetMeas(0);
    // Symbols 0 and 1 are notes and symbol 2 is a rest, with 10, 40 and 70 as the last argument.
    // The notes' first head byte is 60 and then 62; the rest keeps the head newSymbol gave it.
    for (int n = 0; n < 3; ++n) {
        CKvMsg* note = testing_doc::newSymbol(*meas, n == 2 ? MsgKind::Rest : MsgKind::Note, 3, 1, static_cast<short>(10 + 30 * n));
        if (n < 2) {
            // The array length is kNoteHeadBytes and twelve values are listed: a smaller constant
            // would not compile, a larger one would pad the end with zeros.
            const std::uint8_t head[kNoteHeadBytes] = {static_cast<std::uint8_t>(60 + 2 * n), 100, 64, 0, 0xE0, 0x01, 0, 0, 0, 0, 0, 0};
            note->SetHead(static_cast<short>(kNoteHeadBytes), head);
        }
        note->m_bSelected = 1;
        // The qualified name calls CKvObject's AddMsg itself, so no override or overload declared
        // in CKvMeas is chosen.
        meas->CKvObject::AddMsg(note, 1, 1);
    }
    // The selection is recorded twice: as the flag on each symbol above and as this rectangle
    // naming the staff and measure that hold them. Both must name the same place, here staff 0 and
    // measure 0.
    doc.m_pSelRectArray->Add(new tagSELRECT{2, nullptr, nullptr, doc.GetStaff(0, 0), meas, RECT{}});
}

#ifdef PARTIVONA_SMF_IMPORT
// Eight measures of quarter notes on two tracks, read and built while the dialog is grabbed half-way.
bool saveSmfRead(const QString& folder) {
    using namespace smf_bytes;
    const std::string dir = folder.toStdString();
    // Has to be set before the registration below so that the module is registered in FOLDER. The
    // last argument replaces a value already in the environment, and the setting lasts for the
    // rest of the process; main therefore loses nothing by calling this function last.
    setenv("PARTIVONA_DATA_DIR", dir.c_str(), 1);
    if (DllRegisterServer() != platform::com::S_OK) return false;
    // Format 1, two tracks, 480 ticks to the quarter note. Each track's 32 notes last 480 ticks
    // each, 15360 in all, which is eight 4/4 measures of 1920.
    Bytes file = header(1, 2, 480);
    for (int t = 0; t < 2; ++t) {
        Bytes events;
        // The low bits of the status byte carry the channel, so track t plays on channel t. The
        // pitch climbs by semitones and starts again after twelve notes: 48 to 59 on track 0, 60
        // to 71 on track 1. Note-on has delta time 0 and note-off 480, so the notes follow each
        // other without gaps.
        for (int i = 0; i < 32; ++i)
            events = cat({events, ev(0, {static_cast<std::uint8_t>(0x90 | t), static_cast<std::uint8_t>(48 + 12 * t + i % 12), 90}),
                          ev(480, {static_cast<std::uint8_t>(0x80 | t), static_cast<std::uint8_t>(48 + 12 * t + i % 12), 0})});
        file = cat({file, track(events)});
    }
    const std::string path = dir + "/dialogshots.mid";
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before the dialog opens it by path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    CKvDoc target;
    testing_doc::setGeometry(target);
    target.CreateDocument(1, 1, 1, 4, 4);
    SmfImportOps ops;
    SetMidiFileRead(1);
    CDlgSMFRead dialog(target, nullptr, path, 5, ops, nullptr);
    QPixmap shot;
    // DoModal returns only when the import is over, so the picture has to be taken from inside it,
    // on a progress signal. The first value of 40 or more in the Building state is used: with 38,
    // 41 and 44 it is 41. The null test keeps later values from replacing the picture, and the
    // state test ignores values reported in other states.
    QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, &dialog, [&](int value) {
        if (shot.isNull() && dialog.state() == CDlgSMFRead::State::Building && value >= 40) shot = dialog.grab();
    });
    const int result = dialog.DoModal();
    // The dialog must end with OK, a picture must have been taken, and it must be written. The
    // tests stop at the first failure, so an import that did not end with OK leaves no new
    // picture.
    const bool ok = result == platform::ui::IDOK && !shot.isNull() && shot.save(folder + "/smf_read.png");
    std::printf("smf_read %s\n", ok ? "saved" : "FAILED");
    return ok;
}
#endif

#ifdef PARTIVONA_WIZARD
// A page of lines standing in for a scanned page.
platform::image::Image linedPage(int width, int height) {
    platform::image::Image page = platform::image::makeImage(width, height);
    // Draws one-pixel dark grey lines inside a margin of a tenth on each side. A 620 x 877 page
    // gets lines at y = 87, 108, 129 and so on below 789, each from x = 62 to 557. The height must
    // be at least 40, since below that the step height / 40 is 0 and the loop would not end.
    for (int y = height / 10; y < height * 9 / 10; y += height / 40)
        for (int x = width / 10; x < width * 9 / 10; ++x)
            page.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 0xFF202020u;
    return page;
}

// Each page of the recognition wizard, filled as a run would leave it (no recognition runs).
bool wizardShots(const QString& folder) {
    // One wizard is moved from page to page, so whatever is set on it for one picture is still
    // there for the next. The scratch folder holds the page images the wizard is given and is
    // removed at the end.
    bool ok = true;
    const std::string files = (folder + "/wizard-files").toStdString();
    std::filesystem::create_directories(files);
    std::vector<std::string> pages;
    for (const char* name : {"page1.png", "page2.png", "page3.png"}) {
        pages.push_back(files + "/" + name);
        platform::image::SaveImageFile(pages.back(), linedPage(620, 877), platform::image::ImageType::Png);
    }
    partivona::FrontendState state;
    partivona::WizardEnvironment env;
    // The scratch folder takes the place of the user's documents folder, so the pictures do not
    // depend on the machine. The path is captured by value.
    env.documentsFolder = [files] { return files; };
    env.stateIcons = QImage(PARTIVONA_SOURCE_DIR "/resources/bitmaps/460.xpm");
    partivona::WizardHandOver handOver;
    partivona::CKvWizard wizard(state, env, handOver);
    wizard.show();
    ok &= save(wizard, folder, "wizard_source");

    wizard.SetActivePage(wizard.m_pageScan);
    // Drops events posted to the page itself during activation, before the event loop run in save
    // could deliver them; events of its child widgets stay queued. It must stand between
    // SetActivePage and save. The progress page gets the same treatment below.
    QCoreApplication::removePostedEvents(wizard.m_pageScan);
    // An upright, a sideways and a square page, so the list is seen with each proportion.
    wizard.m_pageScan->m_wndThumbs->AddThumbnail(linedPage(2480, 3508), "001");
    wizard.m_pageScan->m_wndThumbs->AddThumbnail(linedPage(3508, 2480), "002");
    wizard.m_pageScan->m_wndThumbs->AddThumbnail(linedPage(1000, 1000), "003");
    wizard.SetWizardButtons(partivona::PSWIZB_BACK | partivona::PSWIZB_NEXT);
    ok &= save(wizard, folder, "wizard_scan");

    // The paths are set before the page is activated, so they are already there if the page fills
    // itself on activation. The target and completion pages follow the same order.
    wizard.m_astrImagePaths = pages;
    wizard.SetActivePage(wizard.m_pageFileSelect);
    ok &= save(wizard, folder, "wizard_files");

    wizard.m_strTarget = files + "/page1.zmf";
    wizard.SetActivePage(wizard.m_pageTarget);
    ok &= save(wizard, folder, "wizard_target");

    wizard.SetActivePage(wizard.m_pageProgress);
    QCoreApplication::removePostedEvents(wizard.m_pageProgress);
    partivona::CKvWizardProgress& progress = *wizard.m_pageProgress;
    progress.SetRowIcon(0, 2);
    progress.SetRowIcon(1, 3);
    progress.SetRowIcon(2, 1);
    progress.m_wndList->setCurrentRow(2);
    progress.m_strCounter = "2/3";
    progress.m_strStep = "音符を認識しています";
    // Counter and step text are members, not widgets, so this call has to follow their assignment.
    // The two bars below are widgets and take their values directly.
    progress.UpdateData();
    progress.m_wndTotalBar->setValue(81);
    progress.m_wndImageBar->setValue(45);
    ok &= save(wizard, folder, "wizard_progress");

    wizard.m_nImagesDone = 2;
    wizard.m_nFilesWritten = 1;
    wizard.SetActivePage(wizard.m_pageComplete);
    ok &= save(wizard, folder, "wizard_complete");
    wizard.hide();
#ifdef PARTIVONA_SANE_SCANNER
    partivona::SaneScanner scanner(nullptr);
    // The name is that of a device of SANE's own test backend, which needs no scanner hardware.
    partivona::ScanDialog scan(scanner, "test:0", nullptr);
    ok &= save(scan, folder, "scan_dialog");
#endif
    std::filesystem::remove_all(files);
    return ok;
}
#endif

}  // namespace

// The same sample score serves all the dialogs in turn. Changes made to it for one picture, such
// as the key signature and the measure number options, remain for the later ones, so moving a
// block can change other pictures. The exit status is 0 when every picture was saved, 1 when one
// failed and 2 for wrong arguments.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The count is tested after QApplication is built, because Qt removes its own options from it:
    // with -platform offscreen FOLDER, argc is 2 here.
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialogshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    quorbel::renderServices().fontFolder = PARTIVONA_SOURCE_DIR "/resources/fonts";
    CKvDoc doc;
    sampleScore(doc);
    // The pitch and time signature dialogs get a profile inside FOLDER, so the user's own settings
    // do not shape their pictures.
    platform::IniProfile profile(std::string(argv[1]) + "/dialogshots.ini");
    platform::IniProfile devices(PARTIVONA_SOURCE_DIR "/resources/devices/DEV1.INI");
    bool ok = true;

    // Gives the pitch dialog the same octave room whatever the document and selection, so its
    // picture does not depend on a calculation from the notes.
    struct Room : PitchOps {
        OctaveRoom GetEnableOctaveOnSelNote(CKvDoc&, int) override { return {2, 3}; }
    } room;
    CDlgPitchSet pitch(doc, 1, room, profile, nullptr, nullptr);
    ok &= save(pitch, folder, "pitch_set");
    CDlgPartSet_Key key(-14, nullptr);
    ok &= save(key, folder, "part_set_key");
    ScoreFileBlocks blocks;
    blocks.setText(HeaderText::Title, "Sonatine");
    blocks.setText(HeaderText::Composer, "Composer");
    CDlgFileInfo info(blocks, nullptr, nullptr);
    ok &= save(info, folder, "file_info");
    CDlgSelNoteReport report(doc, 0, nullptr);
    ok &= save(report, folder, "sel_note_report");
    // The range is dereferenced without a test, so the column named here must be one that has a
    // range.
    CDlgSettingNewValue value(100, *reportValueRange(ReportColumn::Velocity), nullptr);
    ok &= save(value, folder, "setting_new_value");
#ifdef PARTIVONA_WIZARD
    ok &= wizardShots(folder);
#endif
#ifdef PARTIVONA_ERROR_DIALOG
    {
        // The error dialog of a failed page with its check box ticked.
        std::atomic<std::int32_t> suppress{0};
        // The dialog is given the address of the flag, which is declared first and so outlives it.
        CErrorDlg error(nullptr, 0, &suppress);
        // click also emits clicked, as a user's click does; setChecked would change the mark
        // without running handlers tied to that signal.
        error.suppressBox()->click();
        ok &= save(error, folder, "error_dialog");
    }
#endif
    {
        // The measure dialogs on the first measure: two sharps, a composite 7/8 in parentheses, framed numbers.
        CDlgMeasIns measIns(doc, nullptr, nullptr);
        ok &= save(measIns, folder, "meas_ins");
        CDlgMeasDel measDel(doc, nullptr, nullptr);
        ok &= save(measDel, folder, "meas_del");
        CKvMeas* first = doc.GetStaff(0, 0)->GetMeas(0);
        // The key is written into the measure before the dialog is constructed on the document.
        first->m_byKeyType = 1;
        first->m_byKeyCount = 2;
        CDlgKeySign keySign(doc, nullptr);
        ok &= save(keySign, folder, "key_sign");
        CDlgTempoSet tempo(doc, nullptr, nullptr);
        tempo.setMode(CDlgTempoSet::Ramp);
        ok &= save(tempo, folder, "tempo_set");
        CDlgTimeSign timeSign(doc, profile, nullptr, nullptr);
        // The numerator text and the three part fields must tell the same story: 3 + 2 + 2 makes
        // 7, and list index 3 is the eighth in each denominator.
        timeSign.numerator()->setText("3+2+2");
        timeSign.denominator()->setCurrentIndex(3);
        const char* parts[3] = {"3", "2", "2"};
        for (int i = 0; i < 3; ++i) {
            timeSign.partNumerator(i)->setText(parts[i]);
            timeSign.partDenominator(i)->setCurrentIndex(3);
        }
        timeSign.box(CDlgTimeSign::IDC_COMPOSITE_PAREN)->setChecked(true);
        ok &= save(timeSign, folder, "time_sign");
        // Starts from the document's present options, so fields not named below keep their values.
        // They are written back before the dialog is constructed.
        MeasNumOptions numbers = readMeasNumOptions(doc.m_CtrlTool);
        numbers.shown = 1;
        numbers.flags = kMeasNumFramed;
        numbers.shape = 1;
        numbers.interval = 4;
        writeMeasNumOptions(doc.m_CtrlTool, numbers);
        CDlgMeasNum measNum(doc, nullptr, nullptr);
        ok &= save(measNum, folder, "meas_num");
    }
    {
        // The page and staff dialogs: range mode of the page deletion, a tablature kind chosen, the clef list
        // open on the attribute dialog, a brace in the connection preview.
        CDlgMeasPerBlock perBlock(doc, nullptr, nullptr);
        ok &= save(perBlock, folder, "meas_per_block");
        CDlgScoreType scoreType(doc, nullptr, nullptr);
        ok &= save(scoreType, folder, "score_type");
        CDlgPageIns pageIns(doc, nullptr, nullptr);
        ok &= save(pageIns, folder, "page_ins");
        CDlgPageDel pageDel(doc, nullptr, nullptr);
        pageDel.setMode(CDlgPageDel::Range);
        ok &= save(pageDel, folder, "page_del");
        CDlgStaffIns staffIns(doc, nullptr, {}, nullptr);
        // The constant serves as a list index, so the order of the entries must agree with the
        // kind numbers.
        staffIns.kind()->setCurrentIndex(kKindTablature);
        ok &= save(staffIns, folder, "staff_ins");
        CDlgStaffDel staffDel(doc, nullptr, nullptr);
        ok &= save(staffDel, folder, "staff_del");
        CDlgTabSet tabSet(6, 100, nullptr);
        ok &= save(tabSet, folder, "tab_set");
        CDlgStaffViewAttr attr(doc, nullptr, {}, nullptr);
        attr.staff()->setCurrentIndex(1);
        attr.option(2)->setChecked(true);
        ok &= save(attr, folder, "staff_view_attr");
        // The open list is a window of its own and would be missing from a grab of the dialog. The
        // events are run so that it is laid out, and it is then reached through the view's window.
        attr.clef()->showPopup();
        QApplication::processEvents();
        if (QWidget* popup = attr.clef()->view()->window()) {
            const bool saved = popup->grab().save(folder + "/staff_view_attr_clefs.png");
            std::printf("staff_view_attr_clefs %s\n", saved ? "saved" : "FAILED");
            ok &= saved;
        }
        attr.clef()->hidePopup();
        CDlgConnectStaves connectStaves(doc, nullptr, {}, nullptr);
        connectStaves.setKind(1);
        ok &= save(connectStaves, folder, "connect_staves");
    }
    {
        // The drum map editor on the default table (written into FOLDER/drum_data), the snare selected.
        ShellFolders drumFolders;
        // Both folders point into FOLDER, so drum tables installed elsewhere are neither read nor
        // changed.
        drumFolders.programFolder = (folder + "/drum_data").toStdString();
        drumFolders.dataFolder = drumFolders.programFolder;
        DrumTables drums;
        drums.LoadDrumTables({}, drumFolders);
        DrumSettings drumSettings;
        // Key 38 is the acoustic snare in the General MIDI percussion map.
        drumSettings.instrumentNo = 38;
        CDlgDrumSetup drumSetup(nullptr, 1, drums, drumSettings, nullptr);
        ok &= save(drumSetup, folder, "drum_setup");
        CDlgInput input("New drum map", "Brushes", nullptr);
        ok &= save(input, folder, "drum_name");
        drumSetup.hide();
    }
#ifdef PARTIVONA_PLAYBACK_PANEL
    {
        // The playback panel with the tempo at 120 % and the volume at 80 %.
        CDlgPlayControl panel(TransportHost{}, nullptr);
        panel.slider(CDlgPlayControl::IDC_SLIDER_TEMPO)->setValue(30);
        panel.slider(CDlgPlayControl::IDC_SLIDER_VOLUME)->setValue(20);
        // Stands between setting the sliders and reading tempoPercent, so that the text is made
        // from the new position. In the pattern only %1 is replaced and the last percent sign
        // stays, giving 120%.
        panel.UpdateData();
        panel.tempoText()->setText(QStringLiteral("%1%").arg(panel.tempoPercent()));
        ok &= save(panel, folder, "play_control");
    }
#endif

    {
        // The font bar showing an open text editor's format (its marks from the program's bundle), with
        // its face list open.
        partivona::appContext().resources = platform::ui::ResourceBundle::load(PARTIVONA_PROGRAM_DIR "/PartivonaRes.rcc");
        partivona::FontBarHost fontHost;
        fontHost.hasActiveChild = [] { return true; };
        // Only the format request is answered; other codes and a null record are left alone. The
        // mask says which fields count: face, character set and size.
        fontHost.notifyOwner = [](std::int32_t code, partivona::FormatRecord* format) {
            if (code != partivona::FBN_GETFORMAT || !format) return;
            partivona::FontBarFormat shown;
            shown.mask = partivona::kFormatMaskFace | partivona::kFormatMaskCharSet | partivona::kFormatMaskSize;
            shown.faceName = "DejaVu Serif";
            shown.height = 230;
            *format = shown.toRecord();
        };
        fontHost.textEditor = [](int& spaceAfter) {
            spaceAfter = 120;
            return 2;
        };
        partivona::CFontBar fontBar(fontHost);
        fontBar.PositionCombos();
        fontBar.resize(320, 32);
        fontBar.show();
        // The tool never enters the application's main loop, so the bar's update is called by hand
        // before it is drawn.
        fontBar.OnUpdateCmdUI();
        fontBar.fontBox().showPopup();
        QApplication::processEvents();
        QWidget* list = fontBar.fontBox().view();
        // The bar and its open list are separate windows, so the picture is put together from two
        // grabs. The list is cut off after about 240 pixels: a 320 x 32 bar with a 300 x 600 list
        // gives 320 x 276.
        QImage picture(std::max(fontBar.width(), list->width() + 4), fontBar.height() + 4 + std::min(list->height(), 240),
                       QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, fontBar.grab());
        painter.drawPixmap(2, fontBar.height() + 2, list->grab());
        painter.end();
        fontBar.fontBox().hidePopup();
        const bool saved = picture.save(folder + "/font_bar.png");
        std::printf("font_bar %s\n", saved ? "saved" : "FAILED");
        ok &= saved;
        // The bundle sits in the process-wide context and is taken out again, so the part panel
        // below is drawn without it.
        partivona::appContext().resources.reset();
    }

    PartListOps ops;
    PartListHost host;
    // Bitmaps come from the source tree by name; a name without a file gives a null image.
    host.bitmap = [](const std::string& name) {
        return QImage(QString::fromStdString(PARTIVONA_SOURCE_DIR "/resources/bitmaps/" + name + ".png"));
    };
    CDlgPartSetLite panel(ops, &devices, host, PartPanelFrame{}, nullptr);
    panel.resize(560, 320);
    panel.show();
    panel.RefreshPartList(doc);
    panel.partList()->setCurrentLine(0);
    // The button is found by its object name, the control number written as text. The two must
    // stay in step, as findChild gives null when nothing matches.
    panel.findChild<QPushButton*>(QString::number(CDlgPartSetLite::kExpandButton))->click();
    QMenu* menu = panel.partList()->instrumentMenu();
    // popup returns at once, whereas exec would wait for a choice nobody makes.
    menu->popup(panel.mapToGlobal(QPoint(260, 60)));
    // value gives null when the menu has fewer than nine entries, and then nothing is highlighted.
    menu->setActiveAction(menu->actions().value(8));  // "Violin" highlighted
    QApplication::processEvents();
    // The menu is drawn at the offset where it was opened, 260 across and 60 down. A 200 x 400
    // menu with the 560 x 320 panel gives a picture of 760 x 460.
    QImage picture(panel.width() + menu->width(), std::max(panel.height(), menu->height() + 60), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, panel.grab());
    painter.drawPixmap(260, 60, menu->grab());
    // Ends painting before the image is saved, as the painter itself lives until main returns.
    painter.end();
    const bool saved = picture.save(folder + "/part_panel.png");
    std::printf("part_panel %s\n", saved ? "saved" : "FAILED");
    ok &= saved;
    menu->hide();
#ifdef PARTIVONA_SMF_IMPORT
    ok &= saveSmfRead(folder);
#endif
    return ok ? 0 : 1;
}
