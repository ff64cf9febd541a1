<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CorvanaAtelierClass</name>
    <message>
        <source>File(&amp;F)</source>
        <translation>파일(&amp;F)</translation>
    </message>
    <message>
        <source>Edit(&amp;E)</source>
        <translation>편집(&amp;E)</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>오디오</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Languages</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>창</translation>
    </message>
    <message>
        <source>Help(&amp;H)</source>
        <translation>도움말(&amp;H)</translation>
    </message>
    <message>
        <source>Open Files(&amp;O)...</source>
        <translation>파일 열기(&amp;O)...</translation>
    </message>
    <message>
        <source>Open Folder...</source>
        <translation>폴더 열기...</translation>
    </message>
    <message>
        <source>File Properties...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export(&amp;B)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Batch Export...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit(&amp;Q)</source>
        <translation>종료(&amp;Q)</translation>
    </message>
    <message>
        <source>Add Keyframe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Keyframe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste Keyframe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Keyframe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset play rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jump to Trim Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jump to Trim End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark as Trim Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark as Trim End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loop Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward One Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back One Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward Ten Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back Ten Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Status Bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>환경설정...</translation>
    </message>
    <message>
        <source>Log Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stitching Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeline Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Footages Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No active project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Official Website...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Tutorial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User FAQ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Corvana Atelier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Report a Problem...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>The destination folder is not writable,
please choose another folder or make sure you have right to write to it!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportTaskTableDelegate</name>
    <message>
        <source>Open in folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PluginMarketingDialog</name>
    <message>
        <source>Stitch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stabilize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Due to the difference of computer performance, the play rate may not reach the rate set. It will take effect after exporting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Raw turned on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motion blur turned on. Only support high play rate and will take effect after exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dewarp type: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ultra Wide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Narrow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ultra Wide+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original Fov</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Batch Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revel in Shell</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open with FCPX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Init Scenepick</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abort Scenepick</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel Favourite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark Favourite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IMG_GROUP_%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>16:9(Wide)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9:16(Wide)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1:1(Wide)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lens Guards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waterproof Case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diving Shell(Above water)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diving Shell(Under water)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier</name>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::AboutAtelier</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::AudioProcessDock</name>
    <message>
        <source>Purevoice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vocal Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background Noise Reduction</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::BatchExportDialog</name>
    <message>
        <source>ProRes requires width divisible by 16.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create destination folder,
please make sure you have right to access!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Logo Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images (*.png *.jpg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High(Recommend)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extremely High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Save Destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom logo will only apply on jpeg file. Raw file won&apos;t be affected!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::CameraAccessoryDock</name>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waterproof Case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diving Shell(Above water)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diving Shell(Under water)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accessory Stitching</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::ClipThumbnailContainer</name>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::CorvanaAtelier</name>
    <message>
        <source>The file doesn&apos;t exist in file system!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file doesn&apos;t support screen capture
 as its aspect ratio doesn&apos;t equal 2:1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file can&apos;t be exported
 as it doesn&apos;t contain extra metadata!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The task already exists! Do you want to export again?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This page is not configured in this build.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No keyframe has been selected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More than one keyframe have been selected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transition can&apos;t be cloned!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seekline area can not paste key frame!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key frames should not locate at the same time point!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seekline area can not add key frame!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select the key frame you want to delete!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transition can&apos;t be deleted manually!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No keyframes need to be cleared!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start trimmer should be larger than end trimmer!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save screen shot!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key frames can not seekline!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seekline area can not seekline!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CUDA acceleration is auto disabled for the default gpu 					current used doesn&apos;t support CUDA. Please DON&apos;T turn on CUDA acceleration manually.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No active project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seekline area can not has key frame!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The project has an unfinished Auto Framing analysis task.
Do you want to abort?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The project has incomplete running task.
Do you want to abort?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save project for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chinese-Simplified</source>
        <translation>중국어(간체)</translation>
    </message>
    <message>
        <source>Chinese-Traditional</source>
        <translation>중국어(번체)</translation>
    </message>
    <message>
        <source>English</source>
        <translation>영어</translation>
    </message>
    <message>
        <source>German</source>
        <translation>독일어</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>스페인어</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>러시아어</translation>
    </message>
    <message>
        <source>French</source>
        <translation>프랑스어</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>일본어</translation>
    </message>
    <message>
        <source>Portuguese</source>
        <translation>포르투갈어</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>한국어</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>이탈리아어</translation>
    </message>
    <message>
        <source>Not available in this version yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No active footage chosen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure to clear all keyframes?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Screenshots</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images (*.jpg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screen shot saved successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some files can&apos;t be exported and they will be ignored!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Media Files (*.corv *.mp4 *.mov *.corp *.jpg *.dng)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no permission to open the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no permission to read the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is damaged or is not a media file of its type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These footages can&apos;t be imported:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading files...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 footage(s) imported, %2 footage(s) ignored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incomplete files and low resolution files are ignored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must restart Corvana Atelier to switch to the new language.
Do you want to restart now?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::CustomMessageBox</name>
    <message>
        <source>NoButton</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes to All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No to All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abort</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RestoreDefaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::EulerForm</name>
    <message>
        <source>Pan Angle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tilt Angle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Roll Angle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fov:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::ExportTasksList</name>
    <message>
        <source>Export Tasks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Source:&lt;/b&gt; %1&lt;br/&gt;&lt;b&gt;Resolution:&lt;/b&gt; %2&lt;br/&gt;&lt;b&gt;Bitrate:&lt;/b&gt; %3Mbps&lt;br/&gt;&lt;b&gt;Duration:&lt;/b&gt; %4&lt;br/&gt;&lt;b&gt;Start Time:&lt;/b&gt; %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Succeed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The task is not finished yet, are you sure you want to cancel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0.0KB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::FarsightEntryManager</name>
    <message>
        <source>Auto Framing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to abort the Auto Framing analysis of this footage?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Framing %1%</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::FileInfoDock</name>
    <message>
        <source>Normal Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bullet Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timelapse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal Photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDR Photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDR Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Burst</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Static Timelapse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pacewarp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Super Night</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S.N.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame Rate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure Time:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::FootageListPanel</name>
    <message>
        <source>Thumbnail Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Footage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adobe Premiere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Adobe Premiere Tutorial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Videos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Footage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import more footage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Like/Unlike favourite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save the favourite mark of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added to favourite list successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed from favourite list successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The browser could not be opened</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::FootageLoader</name>
    <message>
        <source>Loading file...(%1/%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading file...(%1/%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::FootageThumbnailContainer</name>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::FootageTreeWidget</name>
    <message>
        <source>The footage to be deleted has related analysis task, do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file doesn&apos;t exist in file system!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::GLTestWidget</name>
    <message>
        <source>This program requires OpenGL version 3.3
with the framebuffer object extension.
Please upgrade your graphic card driver!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::HardwareDecodingErrorDialog</name>
    <message>
        <source>Don&apos;t remind again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export times can be shortened by choosing H.264 encoding during capture.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::ImageExportDialog</name>
    <message>
        <source>Image Export Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Super Night</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Burst Sequence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval Sequence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge to Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Save Destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name or path can&apos;t be empty!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create destination folder,
please make sure you have right to access!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file already exists, continue to overwrite?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width should be divisible by 4 and height should be divisible by 2!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::ImageProcessDock</name>
    <message>
        <source>Image Process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Under Water Correction</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::ImportProgressDialog</name>
    <message>
        <source>Processing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::IntroductionPopup</name>
    <message>
        <source>Got it</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::IntroductionWidget</name>
    <message>
        <source>&lt;h3&gt;Auto Framing&lt;/h3&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;Auto Framing uses AI algorithms to detect and track objects in 360 video, splitting them into small video clips automatically.			&lt;img src=&apos;:/dialog/farsight_example&apos;&gt;Click the button on the right of the video to start Auto Framing or to check clips.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::KeyFrameSettingsDock</name>
    <message>
        <source>Smooth Dissolve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slip-In Fade-Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fade-In Slip-Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slip-In Slip-Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fade-In Fade-Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transitions</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::LogoDock</name>
    <message>
        <source>Logo Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Logo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Suggestion: use 500x500 with PNG format is better</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>style %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Logo Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images (*.png *.jpg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The logo&apos;s path must not contain &quot;;&quot;: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::PlayRateComboBox</name>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::PlayerCanvas</name>
    <message>
        <source>Cancel Track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For better HDR, keep camera still while shooting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load the file since it&apos;s corrupted. It will be removed from the list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the left mouse button to draw the target of interest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Track</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::PlayerSwitcher</name>
    <message>
        <source>Pano Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wideroam doesn&apos;t support Auto Framing clips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screen capture doesn&apos;t support images, bullet time videos and non panoramic videos</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::PlayerToolBar</name>
    <message>
        <source>Switch Projection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fov:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>distance:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clearix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take snapshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::PlayerWidget</name>
    <message>
        <source>Fold or unfold the thumbnail list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::PluginMarketingDialog</name>
    <message>
        <source>Learn to streamline 
your 360 edit like a pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Our free Adobe Premiere Pro plugin reads files straight off your camera and lets
 you do everything you need in one place:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Got it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t remind me again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adobe Premiere Pro Plugin</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::ProjectExporter</name>
    <message>
        <source>Exported as a plain picture, not stitched: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::ProjectionTypeDock</name>
    <message>
        <source>Projection Type</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::PropertiesDialog</name>
    <message>
        <source>File Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::RadioButtonDewarpTypeDock</name>
    <message>
        <source>Dewarp type</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::RunnableExporter</name>
    <message>
        <source>This export kind is not available yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown export kind %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Framing clips cannot be exported yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tracked subject of this clip is missing, please analyse the footage again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to start the exporter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to switch to software encoder, please check source path or destination path!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to write the panorama tags of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export %1 of %2 photos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to init video reader.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to init video asset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to read next unit!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::SingleLensPhotoExportSettings</name>
    <message>
        <source>Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export All Exposure Photos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Process:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Horizontal Level Correction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::SingleLensVideoExportSettings</name>
    <message>
        <source>Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoding Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate(Mbps):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Calculation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate Quality:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Process:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steadix Stabilization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FPV Stabilization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Effects:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::StabilizationDock</name>
    <message>
        <source>Stabilization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use Steadix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Directional Stabilization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steadix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FPV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic horizontal correction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock Vertical Direction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock Direction</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::StitchingCalibrationDock</name>
    <message>
        <source>Stitching Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::StitchingControlPanel</name>
    <message>
        <source>Export footage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BaseSetting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MediaProcess</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FileInfo</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::StitchingDock</name>
    <message>
        <source>Stitching Setting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::StitchingOptimizationDock</name>
    <message>
        <source>Stitching Optimization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dynamic Stitching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Fusion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drone Mount Kit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard Placement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reverse Placement</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::TimeEditor</name>
    <message>
        <source>Timestamp:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::TimelinePanel</name>
    <message>
        <source>Composition</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::TimelineQuickWidget</name>
    <message>
        <source>Please select the key frame you want to delete!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transition can&apos;t be deleted manually!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::VideoExportSettings</name>
    <message>
        <source>Video Export Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Sequence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Save Destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name or path can&apos;t be empty!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export resolution is invalid!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file alreay exists, continue to overwrite?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create destination folder,
please make sure you have right to access!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::update_check</name>
    <message>
        <source>Can&apos;t connect to server, please check network configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection timeout, please check your network configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown network error, please try again in later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sent the request elsewhere, please try again in later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server sent a version this program cannot read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update service is not configured in this build.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No updates available right now!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::util::Helpers</name>
    <message>
        <source>Horizontal VR180 3D(LR)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Horizontal VR180 3D(RL)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vertical VR180 3D(LR)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vertical VR180 3D(RL)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VR360 3D(LR)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VR360 3D(RL)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H.264</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H.265</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ProRes 422</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>atelier::util::PathResolver</name>
    <message>
        <source>_screenshot</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>resolution_editor::ResolutionModel</name>
    <message>
        <source>The longest side of the video resolution cannot exceed %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The longest side of the image resolution cannot exceed %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The shortest side of the video resolution cannot exceed %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width or height should be higher than 100!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width and height should be divisible by 2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width should be divisible by 4 and height should be divisible by 2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ProRes requires width divisible by 16.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
