/*
 * Holds the six-string guitar document that TOrvInstrument::LoadDefault parses as an instrument's
 * new content, after which it overwrites the 19 frets with the caller's count.
 */
#include "instruments/InstrumentDocs.h"

namespace orv {

// StringCount has to agree with the S1 to S6 entries of both the skin and the tuning. S1 is the
// highest string (64) and S6 the lowest (40), the order on which the tuning titles rely.
const char* const kDefaultInstrumentXml = R"(<instrument>
<ID>Guitar_Classical</ID>
<Name>Guitar (classical)</Name>
<Setup>
<Type>Fretboard</Type>
<StringCount>6</StringCount>
<FretCount>19</FretCount>
<DotsPosition>3,5,7,9,12,15,17,19,21,24</DotsPosition>
<DefaultPatch>24</DefaultPatch>
<Staff>Treble8</Staff>
<TuningPatch>24</TuningPatch>
</Setup>
<Skins>
<Skin>
<ID>Default</ID>
<Name><A>Default</A></Name>
<Fretboard>Rosewood</Fretboard>
<Fret>Default</Fret>
<Nut>Default</Nut>
<Dots>
<Fretboard><Shape>Round</Shape><Color>White</Color><Visible>1</Visible></Fretboard>
<Side><BgColor>Round</BgColor><FgColor>White</FgColor><Visible>1</Visible></Side>
</Dots>
<Strings>
<S1><S1>Nylon1</S1></S1>
<S2><S1>Nylon2</S1></S2>
<S3><S1>Nylon3</S1></S3>
<S4><S1>Wound3</S1></S4>
<S5><S1>Wound4</S1></S5>
<S6><S1>Wound5</S1></S6>
</Strings>
</Skin>
</Skins>
<Tunings>
<Tuning Comments="Standard">
<ID>Standard</ID>
<Name><A>Standard</A></Name>
<Strings>
<S1><N1><MIDI>64</MIDI></N1><Acc></Acc></S1>
<S2><N1><MIDI>59</MIDI></N1></S2>
<S3><N1><MIDI>55</MIDI></N1></S3>
<S4><N1><MIDI>50</MIDI></N1></S4>
<S5><N1><MIDI>45</MIDI></N1></S5>
<S6><N1><MIDI>40</MIDI></N1></S6>
</Strings>
</Tuning>
</Tunings>
</instrument>
)";

}  // namespace orv
