<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12120" Creator="Ableton Live 12.1.5">
  <LiveSet>
    <Tracks><MidiTrack><Name><EffectiveName Value="Lead" /></Name><DeviceChain><Mixer><Volume><Manual Value="0.5" /></Volume><Pan><Manual Value="-0.25" /></Pan></Mixer><MainSequencer><ClipTimeable><ArrangerAutomation><Events><MidiClip><CurrentStart Value="4" /><CurrentEnd Value="8" /><Loop><LoopStart Value="0" /></Loop><Notes><KeyTracks><KeyTrack><Notes><MidiNoteEvent Time="0" Duration="1" Velocity="100" /><MidiNoteEvent Time="3.5" Duration="0.5" Velocity="90" /></Notes><MidiKey Value="60" /></KeyTrack></KeyTracks></Notes></MidiClip></Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks>
    <MainTrack>
      <AutomationEnvelopes><Envelopes><AutomationEnvelope><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events><FloatEvent Time="-63072000" Value="120" /><FloatEvent Time="16" Value="120" /><FloatEvent Time="16.005" Value="140" /></Events></Automation></AutomationEnvelope><AutomationEnvelope><EnvelopeTarget><PointeeId Value="10" /></EnvelopeTarget><Automation><Events><FloatEvent Time="-63072000" Value="201" /><FloatEvent Time="8" Value="302" /></Events></Automation></AutomationEnvelope></Envelopes></AutomationEnvelopes>
      <DeviceChain><Mixer>
        <Tempo><ArrangerAutomation><Events></Events></ArrangerAutomation>
          <Manual Value="120" /><AutomationTarget Id="8" /></Tempo>
        <TimeSignature><Manual Value="201" /><AutomationTarget Id="10" /></TimeSignature>
      </Mixer></DeviceChain>
    </MainTrack>
    <Locators><Locators><Locator><Time Value="4" /><Name Value="Verse" /></Locator></Locators></Locators>
  </LiveSet>
</Ableton>
