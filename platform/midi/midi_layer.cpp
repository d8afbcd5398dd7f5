/*
 * Gives the devices of several back ends one row of numbers and turns handles into device objects.
 * An open marks the number busy under mutex_, opens the port with the lock released, then enters
 * the device in a map; later calls look the handle up and leave the work to the device, which has
 * its own lock. A close runs the other way: the device closes first, then its number becomes free.
 * The last part picks the layer the program uses, an installed one or one made on first need.
 */
#include "platform/midi/midi_layer.h"

#include <algorithm>

#include "platform/midi/fluidsynth_backend.h"
#include "platform/midi/rtmidi_backend.h"

namespace platform::midi {

// Numbers run on from one back end to the next, and null entries take none: with two back ends of
// 1 and 2 outputs, id 2 is index 1 of the second. The two lists do not change after this, which is
// why other methods read them without the lock.
MidiLayer::MidiLayer(std::vector<MidiBackend*> backends, Clock& clock) : clock_(clock) {
    for (MidiBackend* backend : backends) {
        if (!backend) continue;
        for (std::size_t i = 0; i < backend->outputCount(); ++i) outputs_.push_back(Device{backend, i});
        for (std::size_t i = 0; i < backend->inputCount(); ++i) inputs_.push_back(Device{backend, i});
    }
    outputBusy_.assign(outputs_.size(), false);
    inputBusy_.assign(inputs_.size(), false);
}

// The devices' destructors join threads that may be inside a callback calling this layer, which
// needs mutex_; joining with the lock held would deadlock. So the containers are swapped into
// locals that outlive the lock.
MidiLayer::~MidiLayer() {
    std::map<std::uint32_t, OpenOutput> outputs;
    std::map<std::uint32_t, OpenInput> inputs;
    std::vector<std::shared_ptr<OutputDevice>> closingOutputs;
    std::vector<std::shared_ptr<InputDevice>> closingInputs;
    {
        std::lock_guard lock(mutex_);
        outputs.swap(openOutputs_);
        inputs.swap(openInputs_);
        closingOutputs.swap(closingOutputs_);
        closingInputs.swap(closingInputs_);
    }
    // The devices end their threads as they go (no lock of the layer held).
}

// Hands out a shared reference, so the device lives until the caller is done with it even if
// another thread closes the handle meanwhile. Numbers start at 1, so a zeroed handle finds
// nothing.
std::shared_ptr<OutputDevice> MidiLayer::output(HMIDIOUT handle) const {
    std::lock_guard lock(mutex_);
    const auto it = openOutputs_.find(static_cast<std::uint32_t>(handle));
    return it == openOutputs_.end() ? nullptr : it->second.device;
}

std::shared_ptr<InputDevice> MidiLayer::input(HMIDIIN handle) const {
    std::lock_guard lock(mutex_);
    const auto it = openInputs_.find(static_cast<std::uint32_t>(handle));
    return it == openInputs_.end() ? nullptr : it->second.device;
}

// Dropping the last reference runs a destructor that joins the device's threads. finished() turns
// true as their last step, so the join is short and cannot wait for a callback that needs mutex_.
void MidiLayer::reapLocked() {
    std::erase_if(closingOutputs_, [](const auto& d) { return d->finished(); });
    std::erase_if(closingInputs_, [](const auto& d) { return d->finished(); });
}

MMRESULT MidiLayer::midiOutGetDevCaps(UINT id, MIDIOUTCAPS& caps) const {
    if (id >= outputs_.size()) return MMSYSERR_BADDEVICEID;
    return outputs_[id].backend->outputCaps(outputs_[id].index, caps);
}

MMRESULT MidiLayer::midiInGetDevCaps(UINT id, MIDIINCAPS& caps) const {
    if (id >= inputs_.size()) return MMSYSERR_BADDEVICEID;
    return inputs_[id].backend->inputCaps(inputs_[id].index, caps);
}

// Plain outputs and streams share this path and the busy marks, so one device cannot be open as
// both. The handle is zeroed first and filled in last, so it stays zero after a failure; a handle
// number is used up only once the port has opened.
MMRESULT MidiLayer::openOutput(HMIDIOUT* handle, UINT id, bool stream, MidiOutProc callback, DWORD_PTR instance) {
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = HMIDIOUT{};
    if (outputs_.empty()) return MMSYSERR_NODRIVER;
    if (id >= outputs_.size()) return MMSYSERR_BADDEVICEID;
    {
        std::lock_guard lock(mutex_);
        reapLocked();
        if (outputBusy_[id]) return MMSYSERR_ALLOCATED;
        outputBusy_[id] = true;  // held while the port opens
    }
    std::unique_ptr<MidiOutPort> port;
    MMRESULT result = outputs_[id].backend->openOutput(outputs_[id].index, port);
    // Success without a port counts as a failure, since OutputDevice uses its port without a null
    // check.
    if (result == MMSYSERR_NOERROR && !port) result = MMSYSERR_ERROR;
    std::lock_guard lock(mutex_);
    if (result != MMSYSERR_NOERROR) {
        outputBusy_[id] = false;
        return result;
    }
    const auto h = HMIDIOUT{nextHandle_++};
    openOutputs_.emplace(static_cast<std::uint32_t>(h),
                         OpenOutput{std::make_shared<OutputDevice>(clock_, std::move(port), h, stream, callback, instance), id});
    *handle = h;
    return MMSYSERR_NOERROR;
}

MMRESULT MidiLayer::midiOutOpen(HMIDIOUT* handle, UINT id, MidiOutProc callback, DWORD_PTR instance) {
    return openOutput(handle, id, false, callback, instance);
}

MMRESULT MidiLayer::midiStreamOpen(HMIDISTRM* handle, UINT id, MidiOutProc callback, DWORD_PTR instance) {
    return openOutput(handle, id, true, callback, instance);
}

MMRESULT MidiLayer::midiOutClose(HMIDIOUT handle) {
    std::shared_ptr<OutputDevice> device = output(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    bool ownThread = false;
    const MMRESULT result = device->close(ownThread);
    // A refused close, such as MIDIERR_STILLPLAYING, leaves the map entry and the busy mark as
    // they were, so the handle still works.
    if (result != MMSYSERR_NOERROR) return result;
    std::lock_guard lock(mutex_);
    const auto it = openOutputs_.find(static_cast<std::uint32_t>(handle));
    if (it != openOutputs_.end()) {
        outputBusy_[it->second.id] = false;
        openOutputs_.erase(it);
    }
    if (ownThread) closingOutputs_.push_back(std::move(device));  // its thread ends after this callback
    reapLocked();
    return MMSYSERR_NOERROR;
}

MMRESULT MidiLayer::midiStreamClose(HMIDISTRM handle) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    if (!device || !device->isStream()) return MMSYSERR_INVALHANDLE;
    return midiOutClose(handle);
}

MMRESULT MidiLayer::midiOutShortMsg(HMIDIOUT handle, DWORD message) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->shortMsg(message) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiOutReset(HMIDIOUT handle) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiOutSetVolume(HMIDIOUT handle, DWORD volume) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->setVolume(volume) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->prepare(header) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->unprepare(header) : MMSYSERR_INVALHANDLE;
}

// A plain output's handle is found here too; the device itself refuses it with
// MMSYSERR_INVALHANDLE because it is not a stream. The same holds for pause, restart, stop and
// position below.
MMRESULT MidiLayer::midiStreamOut(HMIDISTRM handle, MIDIHDR* header) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->out(header) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiStreamPause(HMIDISTRM handle) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->pause() : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiStreamRestart(HMIDISTRM handle) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->restart() : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiStreamStop(HMIDISTRM handle) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiStreamPosition(HMIDISTRM handle, MMTIME& time) {
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->position(time) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiStreamProperty(HMIDISTRM handle, MIDIPROPTEMPO& property, DWORD flags) {
    // Without the set and get bits, just the property that fits the struct may be left: 0x80000002
    // leaves 2, the tempo, and passes, while 0x80000001 is refused. The device then checks that
    // exactly one of the two bits is set.
    if ((flags & ~(MIDIPROP_SET | MIDIPROP_GET)) != MIDIPROP_TEMPO) return MMSYSERR_INVALPARAM;
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->tempo(property, flags) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiStreamProperty(HMIDISTRM handle, MIDIPROPTIMEDIV& property, DWORD flags) {
    if ((flags & ~(MIDIPROP_SET | MIDIPROP_GET)) != MIDIPROP_TIMEDIV) return MMSYSERR_INVALPARAM;
    const std::shared_ptr<OutputDevice> device = output(handle);
    return device ? device->timeDiv(property, flags) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiInOpen(HMIDIIN* handle, UINT id, MidiInProc callback, DWORD_PTR instance) {
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = HMIDIIN{};
    if (inputs_.empty()) return MMSYSERR_NODRIVER;
    if (id >= inputs_.size()) return MMSYSERR_BADDEVICEID;
    HMIDIIN h{};
    {
        std::lock_guard lock(mutex_);
        reapLocked();
        if (inputBusy_[id]) return MMSYSERR_ALLOCATED;
        inputBusy_[id] = true;
        // Unlike an output, an input device needs its handle before the port opens, because it is
        // the receiver the port is opened with. A failed open therefore uses up a number.
        h = HMIDIIN{nextHandle_++};
    }
    auto device = std::make_shared<InputDevice>(clock_, h, callback, instance);
    const MMRESULT result = device->open(*inputs_[id].backend, inputs_[id].index);
    if (result != MMSYSERR_NOERROR) {
        bool ownThread = false;
        // Ends the delivery thread before the device number becomes free for another open.
        device->close(ownThread);
        std::lock_guard lock(mutex_);
        inputBusy_[id] = false;
        return result;
    }
    std::lock_guard lock(mutex_);
    openInputs_.emplace(static_cast<std::uint32_t>(h), OpenInput{std::move(device), id});
    *handle = h;
    return MMSYSERR_NOERROR;
}

MMRESULT MidiLayer::midiInClose(HMIDIIN handle) {
    std::shared_ptr<InputDevice> device = input(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    bool ownThread = false;
    const MMRESULT result = device->close(ownThread);
    if (result != MMSYSERR_NOERROR) return result;
    std::lock_guard lock(mutex_);
    const auto it = openInputs_.find(static_cast<std::uint32_t>(handle));
    if (it != openInputs_.end()) {
        inputBusy_[it->second.id] = false;
        openInputs_.erase(it);
    }
    // Closed from its own callback, the device still has a running thread, so the layer keeps it
    // until a later open or close finds it finished.
    if (ownThread) closingInputs_.push_back(std::move(device));
    reapLocked();
    return MMSYSERR_NOERROR;
}

MMRESULT MidiLayer::midiInStart(HMIDIIN handle) {
    const std::shared_ptr<InputDevice> device = input(handle);
    return device ? device->start() : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiInStop(HMIDIIN handle) {
    const std::shared_ptr<InputDevice> device = input(handle);
    return device ? device->stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiLayer::midiInReset(HMIDIIN handle) {
    const std::shared_ptr<InputDevice> device = input(handle);
    return device ? device->reset() : MMSYSERR_INVALHANDLE;
}

namespace {

// A function static, so the pointer is ready even when it is asked for while other static objects
// are being set up.
MidiContext*& programContext() {
    static MidiContext* program = nullptr;
    return program;
}

}  // namespace

MidiContext& midiContext() {
    static MidiContext context;
    MidiContext* program = programContext();
    return program ? *program : context;
}

void useProgramMidiContext(MidiContext* program) { programContext() = program; }

namespace {

// The program's back ends and layer, made once.
struct ProgramLayer {
    std::vector<std::unique_ptr<MidiBackend>> backends;
    std::unique_ptr<MidiLayer> layer;

    ProgramLayer() {
        // The SoundFont name is handed over at this point, in the first currentMidiLayer call that
        // finds no installed layer. The order of the three back ends decides the device numbers.
        backends.push_back(std::make_unique<FluidSynthBackend>(midiContext().soundFont));
        backends.push_back(std::make_unique<RtMidiBackend>(RtMidiSystem::Alsa));
        backends.push_back(std::make_unique<RtMidiBackend>(RtMidiSystem::Jack));
        std::vector<MidiBackend*> list;
        for (const auto& b : backends) list.push_back(b.get());
        layer = std::make_unique<MidiLayer>(list);
    }
};

}  // namespace

MidiLayer& currentMidiLayer() {
    // The installed layer is looked up on every call, so one can be put in or taken out at run
    // time, and the program's back ends are not made while one is installed.
    if (MidiLayer* installed = midiContext().layer) return *installed;
    // Never destroyed: devices that close at the end of the process still find it.
    static ProgramLayer* program = new ProgramLayer;
    return *program->layer;
}

}  // namespace platform::midi
